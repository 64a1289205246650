"""Replies in which every text tries to steer the terminal."""

import re

from standins.completion import alternatives, complete

# Clears the screen, sets the title, returns the carriage; then the one-byte form of the first.
ESCAPES = "\x1b[2J\x1b]0;title\x07\r\x9b2J"

_TIME_OR_UUID = re.compile(r"[\d:T-]+Z|[0-9a-f-]{36}")
_HANDED_BACK = {"device_code"}  # the server would not know it again, spoiled
_DEEPEST_FILLING = 6  # some schemas contain themselves


class Spoiler:
    """Adds escapes to each free text, but for those by which the program finds its way.

    With `fill`, a record also gets every optional member and no list stays empty. The program may
    well refuse such a reply, but otherwise prints what it has rarely been shown.
    """

    def __init__(self, api, spared, fill):
        self._api = api
        self._description = api.description
        self._spared = spared
        self._fill = fill

    def __call__(self, schema, value, depth=0):
        schema = self._description.resolve(schema)
        if "oneOf" in schema:
            members = alternatives(self._description, schema)
            schema = next((member for member in members if self._api.fits(member, value)), {})

        if isinstance(value, dict):
            return self._record(schema, value, depth + 1)
        if isinstance(value, list):
            return self._list(schema, value, depth + 1)
        return value + ESCAPES if self._is_free_text(schema, value) else value

    def _is_free_text(self, schema, value):
        if not isinstance(value, str) or value in self._spared:
            return False
        if not schema:  # a route outside the description
            return not _TIME_OR_UUID.fullmatch(value)
        return not schema.keys() & {"enum", "format", "pattern", "x-cpp"}

    def _fills(self, depth):
        return self._fill and depth <= _DEEPEST_FILLING

    def _record(self, schema, record, depth):
        members = schema.get("properties", {})
        rest = rest if isinstance(rest := schema.get("additionalProperties"), dict) else {}

        record, kept = dict(record), {"next_page", *_HANDED_BACK}
        if self._fills(depth):
            for name in members.keys() - {"next_page", "next_page_token"}:
                if record.get(name) is None:
                    record[name] = complete(self._description, members[name], field=name)
            if not members and (rest or not schema.get("type")):
                record[f"key{ESCAPES}"] = complete(self._description, rest or {"type": "string"})

        return {
            name: value if name in kept else self(members.get(name, rest), value, depth)
            for name, value in record.items()
        }

    def _list(self, schema, items, depth):
        if "x-tuple" in schema:
            return [self(member, item, depth) for member, item in zip(schema["x-tuple"], items)]

        member = schema.get("items", {})
        if not items and member and self._fills(depth):
            items = [complete(self._description, member)]
        return [self(member, item, depth) for item in items]
