"""Completing a partial value from its schema, so that a test names only what it cares about."""

import copy

from .description import merge, name_of
from .values import sample_text

UNSAID = object()


def complete(description, schema, given=UNSAID, field="", owner=""):
    """A copy of `given` with every required or defaulted member filled in, at any depth.

    What is given is kept even where it is wrong: judging it is the validator's work.
    """
    name = name_of(schema)
    schema = description.resolve(schema)
    if given is UNSAID and "default" in schema:
        return copy.deepcopy(schema["default"])
    if given is None:
        return None

    if "oneOf" in schema:
        schema, given = _alternative(description, schema, given)
        return complete(description, schema, given, field, name or owner)

    match schema.get("type"):
        case "object" if given is UNSAID or isinstance(given, dict):
            return _record(description, schema, {} if given is UNSAID else given, name or owner)
        case "array" if given is UNSAID or isinstance(given, (list, tuple)):
            return _list(description, schema, given, field, owner)
        case "string" if hasattr(given, "key"):
            return given.key
    return _scalar(schema, field, owner) if given is UNSAID else copy.deepcopy(given)


def alternatives(description, union):
    """The members of a union, each with what the union itself says about all of them."""
    shared = {key: union[key] for key in ("type", "properties", "required") if key in union}
    return [merge(shared, description.resolve(member)) for member in union["oneOf"]]


def tag_of(alternative, tag):
    return alternative["properties"][tag]["enum"][0]


def _alternative(description, union, given):
    members = alternatives(description, union)
    if given is UNSAID:
        return members[0], given

    if tag := union.get("x-union", {}).get("tag"):
        given = {tag: given} if isinstance(given, str) else given
        if isinstance(given, dict) and tag in given:
            return next((m for m in members if tag_of(m, tag) == given[tag]), {}), given

    if isinstance(given, dict):
        records = (member for member in members if "properties" in member)
        return next((r for r in records if given.keys() <= r["properties"].keys()), {}), given
    return {}, given


def _record(description, schema, given, owner):
    record = {}
    for field, member in schema.get("properties", {}).items():
        value = given.get(field, UNSAID)
        wanted = field in schema.get("required", ()) or "default" in member
        if value is None and not wanted:
            continue
        if wanted or value is not UNSAID:
            record[field] = complete(description, member, value, field, owner)

    rest = schema.get("additionalProperties") or {}
    for field, value in given.items():
        if field not in schema.get("properties", {}):
            record[field] = complete(description, {} if rest is True else rest, value, field, owner)
    return record


def _list(description, schema, given, field, owner):
    items = [UNSAID] * schema.get("minItems", 0) if given is UNSAID else given
    members = schema.get("x-tuple") or [schema["items"]] * len(items)
    return [complete(description, m, item, field, owner) for m, item in zip(members, items)]


def _scalar(schema, field, owner):
    if "enum" in schema:
        return schema["enum"][0]
    match schema.get("type"):
        case "string":
            return sample_text(schema, field, owner)
        case "integer" | "number":
            return schema.get("minimum", 0)
        case "boolean":
            return False
    return {}
