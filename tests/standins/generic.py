"""The answer to any described operation, worked out from its method, route and reply.

A *resource* is a kind of record that has a route of its own, such as `/vpcs/{vpc_id}`. It is
created, listed, viewed, changed and deleted. Any other record that a GET answers with is a
*singleton* of its route: it exists unasked, and a change on the same route is remembered.
"""

import functools
import re
from collections import defaultdict

from .completion import UNSAID
from .description import JSON, name_of
from .store import OWNERS, members_for
from .values import timestamp
from .wire import Refusal

_PAGING = ("limit", "page_token")


class Routes:
    """Which kinds of record the routes of a description stand for."""

    def __init__(self, description):
        self._description = description
        operations = description.operations.values()
        self.reads = {op.path: op for op in operations if op.method == "GET"}
        creates = {op.path: op for op in operations if op.method == "POST" and op.status == 201}

        self._by_path = {}
        by_parameter = defaultdict(set)
        for op in operations:
            for collection, path, parameter in _item_paths(op.path):
                if kind := self._kind_at(path, self.reads.get(collection), creates.get(collection)):
                    self._by_path[path] = kind
                    by_parameter[parameter].add(kind)
        self._by_parameter = {p: kinds for p, kinds in by_parameter.items() if p.endswith("_id")}
        self.resources = set(self._by_path.values())

    def listed(self, op):
        """The kind that an operation lists, if it does."""
        schema = self._description.resolve(op.reply or {}) if op else {}
        if is_page(schema):
            schema = schema["properties"]["items"]
        return self.record_kind(schema.get("items"))

    def record_kind(self, schema):
        kind = name_of(schema)
        return kind if kind and self._description.properties(kind) else None

    def subject(self, op):
        """The resource that an operation acts on, as its kind and the parameter with its key."""
        replied = name_of(op.reply)
        for _, path, parameter in reversed(_item_paths(op.path)):
            kind = self._by_path.get(path)
            if kind and path == op.path:
                return kind, parameter
            if replied and (replied == kind or replied in self._by_parameter.get(parameter, ())):
                return replied, parameter
        return None

    def _kind_at(self, path, listing, create):
        viewed = self.record_kind(self.reads[path].reply) if path in self.reads else None
        if viewed and "id" in self._description.properties(viewed):
            return viewed
        if not (listing or create):
            return None
        return viewed or self.listed(listing) or (create and self.record_kind(create.reply))


def _item_paths(path):
    """For each parameter of a path: the path before it, the path up to it, and its name."""
    return [(path[: m.start()], path[: m.end()], m[1]) for m in re.finditer(r"/{(\w+)}", path)]


def is_page(schema):
    return schema.get("properties", {}).keys() == {"items", "next_page"}


routes_of = functools.cache(Routes)


def answer(api, call):
    op, routes = call.operation, routes_of(api.description)
    replied = routes.record_kind(op.reply)

    if op.method == "GET" and (kind := routes.listed(op)):
        filters = {name: value for name, value in call.query.items() if name not in _PAGING}
        return api.store.all(kind, **{**filters, **_place(call.params)})
    if subject := routes.subject(op):
        return _act(api, call, *subject)
    if op.method == "POST" and replied and _creates(routes, op, replied):
        return _create(api, call, replied)
    if op.path in routes.reads and (kind := routes.record_kind(routes.reads[op.path].reply)):
        return _singleton(api, call, kind)
    if replied:
        fields = _members(api, replied, {**_echo(call), **_body(call)})
        return {**api.store.defaults(replied, fields), **fields}
    return UNSAID


def page(api, call, items):
    """The page of `items` that a call asks for."""
    token = call.query.get("page_token", "from-0")
    if not (start := re.fullmatch(r"from-(\d+)", token)):
        raise Refusal(400, f"invalid page token {token!r}")

    first = int(start[1])
    end = first + min(int(call.query.get("limit", api.page_size)), api.page_size)
    return {"items": items[first:end], "next_page": f"from-{end}" if end < len(items) else None}


def _creates(routes, op, kind):
    listed = routes.listed(routes.reads.get(op.path))
    return kind == listed or (kind in routes.resources and op.status in (201, 202))


def _create(api, call, kind):
    place = _place(call.params)
    place.update({f"{name}_id": id for name, id in call.query.items() if f"{name}_id" in OWNERS})
    for link in place.keys() & api.store.owners.keys():
        api.store.get(OWNERS[link], place[link])

    now = timestamp()
    fields = _members(api, kind, {"created_at": now, "updated_at": now, **_body(call)})
    identity = {name: fields[name] for name in ("name", "scope", "version") if name in fields}
    if "name" in fields and api.store.all(kind, **identity, **place):
        raise Refusal(409, f"{kind} {fields['name']!r} already exists")
    return api.store.add(kind, {**fields, **place}, make_owners=False)


def _act(api, call, kind, parameter):
    others = dict(call.params)
    key = others.pop(parameter)
    candidates = api.store.all(kind, **_place(others))
    record = next((r for r in candidates if key in (str(r.key), str(r.get(parameter)))), None)
    if record is None:
        raise Refusal(404, f"{kind} {key} not found")

    if call.method == "DELETE" and call.operation.path.endswith(f"{{{parameter}}}"):
        _delete(api, record)
    elif call.method != "GET":
        api.store.update(record, _members(api, kind, _body(call)))
    return record if name_of(call.operation.reply) == kind else UNSAID


def _delete(api, record):
    resources = routes_of(api.description).resources
    if child := next((c for c in api.store.children(record) if c.kind in resources), None):
        raise Refusal(409, f"{record.kind} still holds {child.kind} {child.get('name', child.key)}")
    api.store.remove(record)


def _singleton(api, call, kind):
    place = _place(call.params)
    present = api.store.all(kind, **place)
    if present:
        record = present[-1]
    else:
        record = api.store.add(kind, _members(api, kind, _echo(call)), make_owners=False)
        record.place.update(place)

    if call.method == "DELETE":
        api.store.remove(record)
    elif call.method != "GET":
        api.store.update(record, _members(api, kind, _body(call)))
    return record if name_of(call.operation.reply) == kind else UNSAID


def _place(params):
    """Path parameters as a record's place. A bare `id` there is never the record's own."""
    return {
        "parent_id" if name == "id" else name.removesuffix("_id") + "_id": value
        for name, value in params.items()
    }


def _echo(call):
    """The path parameters, under every name by which a reply may repeat them."""
    return {member: value for name, value in call.params.items() for member in members_for(name)}


def _body(call):
    return call.json if call.media_type == JSON and isinstance(call.json, dict) else {}


def _members(api, kind, offered):
    """Those of the offered values that a record of this kind can hold as they are."""
    properties = api.description.properties(kind)
    return {
        name: value
        for name, value in offered.items()
        if name in properties and api.fits(properties[name], value)
    }
