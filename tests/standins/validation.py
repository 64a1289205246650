"""Holding values and requests against the description.

Stricter than the services themselves in one way: a member or query parameter that the
description does not know is a fault, since between our own programs it can only be a slip.
"""

import ipaddress
import re
from datetime import date, datetime

from .completion import alternatives, tag_of
from .description import FORM, JSON

_TYPES = {
    "object": (dict,),
    "array": (list,),
    "string": (str,),
    "integer": (int,),
    "number": (int, float),
    "boolean": (bool,),
}
_READERS = {"integer": int, "number": float, "boolean": {"true": True, "false": False}.__getitem__}
_UUID = re.compile(r"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}", re.IGNORECASE)
_FORMATS = {
    "uuid": _UUID.fullmatch,
    "date-time": lambda text: datetime.fromisoformat(text).tzinfo,
    "date": date.fromisoformat,
    "ip": ipaddress.ip_address,
    "ipv4": ipaddress.IPv4Address,
    "ipv6": ipaddress.IPv6Address,
}


def faults(description, schema, value, where):
    """Yields a sentence for each way in which `value` breaks `schema`."""
    schema = description.resolve(schema)
    if value is None and schema.get("nullable"):
        return
    if "oneOf" in schema:
        yield from _union_faults(description, schema, value, where)
        return

    kind = schema.get("type")
    if kind is None:
        return
    if not isinstance(value, _TYPES[kind]) or isinstance(value, bool) != (kind == "boolean"):
        yield f"{where}: expected {kind}, got {value!r}"
    elif kind == "object":
        yield from _record_faults(description, schema, value, where)
    elif kind == "array":
        yield from _list_faults(description, schema, value, where)
    elif "enum" in schema and value not in schema["enum"] and "x-catch-all" not in schema:
        yield f"{where}: {value!r} is none of {', '.join(map(str, schema['enum']))}"
    elif kind == "string" and not _text_fits(schema, value):
        yield f"{where}: {value!r} is not a valid {schema.get('format', 'text')}"
    elif kind in ("integer", "number") and not _number_fits(schema, value):
        yield f"{where}: {value} is out of range"


def request_faults(description, operation, call):
    """Yields a sentence for each way in which a call breaks its operation."""
    for place, given in (("path", call.params), ("query", call.query)):
        declared = {p["name"]: p for p in operation.parameters if p["in"] == place}
        for name in given.keys() - declared.keys():
            yield f"unknown {place} parameter {name!r}"
        for name, parameter in declared.items():
            if name in given:
                value = typed(description, parameter["schema"], given[name])
                yield from faults(description, parameter["schema"], value, name)
            elif parameter.get("required"):
                yield f"missing {place} parameter {name!r}"

    if not call.body and not operation.body_required:
        return
    if call.media_type not in operation.bodies:
        yield f"expected a body of {list(operation.bodies)}, got {call.media_type!r}"
    elif call.media_type == FORM:
        yield from faults(description, operation.bodies[FORM], call.form, "form")
    elif call.media_type == JSON:
        try:
            yield from faults(description, operation.bodies[JSON], call.json, "body")
        except ValueError as error:
            yield f"body: {error}"


def typed(description, schema, text):
    """The value that a parameter's text stands for, or the text where it stands for none."""
    schema = description.resolve(schema)
    if schema.get("type") == "array":
        texts = text if isinstance(text, list) else [text]
        return [typed(description, schema["items"], each) for each in texts]

    try:
        return _READERS[schema.get("type")](text)
    except (KeyError, TypeError, ValueError):
        return text


def _union_faults(description, union, value, where):
    members = alternatives(description, union)
    tag = union.get("x-union", {}).get("tag")
    if tag and isinstance(value, dict) and tag in value:
        members = [member for member in members if tag_of(member, tag) == value[tag]]
        if not members and "x-catch-all" in union:
            return

    found = [list(faults(description, member, value, where)) for member in members]
    if all(found):
        yield from found[0] if len(found) == 1 else [f"{where}: {value!r} fits no alternative"]


def _record_faults(description, schema, record, where):
    properties = schema.get("properties", {})
    required = schema.get("required", ())
    rest = schema.get("additionalProperties", not properties)

    yield from (f"{where}: missing {field!r}" for field in required if field not in record)
    for field, value in record.items():
        if field in properties:
            if value is not None or field in required:
                yield from faults(description, properties[field], value, f"{where}.{field}")
        elif rest is False:
            yield f"{where}: unknown member {field!r} (it has {', '.join(properties)})"
        elif rest is not True:
            yield from faults(description, rest, value, f"{where}.{field}")


def _list_faults(description, schema, items, where):
    if not schema.get("minItems", 0) <= len(items) <= schema.get("maxItems", len(items)):
        yield f"{where}: wrong number of items ({len(items)})"
    members = schema.get("x-tuple") or [schema["items"]] * len(items)
    for index, (member, item) in enumerate(zip(members, items)):
        yield from faults(description, member, item, f"{where}[{index}]")


def _text_fits(schema, text):
    if not schema.get("minLength", 0) <= len(text) <= schema.get("maxLength", len(text)):
        return False
    if not re.search(schema.get("pattern", ""), text):
        return False
    try:
        return schema.get("format") not in _FORMATS or bool(_FORMATS[schema["format"]](text))
    except ValueError:
        return False


def _number_fits(schema, number):
    if width := re.fullmatch(r"(u?)int(\d+)", schema.get("format", "")):
        span = 2 ** int(width[2])
        lowest = 0 if width[1] else -span // 2
        if not lowest <= number < lowest + span:
            return False
    return schema.get("minimum", number) <= number <= schema.get("maximum", number)
