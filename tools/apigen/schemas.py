"""Reads the schemas of one document into definitions."""

from . import naming
from .model import (
    Alternative, Compound, Enumeration, Field, HandWritten, Newtype, Presence, Record, Ref, Scalar,
    Union,
)

FORMATS = {
    "string": (None, "uuid", "date-time", "date", "ip", "ipv4", "ipv6", "binary"),
    "integer": ("uint8", "uint16", "uint32", "uint64", "int8", "int16", "int32", "int64"),
    "number": ("float", "double"),
    "boolean": (None,),
}
REMARKS = ("description", "title", "example")
FIELD_KEYS = ("default", "x-write", "x-tristate", "x-secret")
RECORD_KEYS = ("type", "required", "properties", "additionalProperties")


class SchemaReader:
    """`homes` gives, for the name of every schema of the API, the file that defines it."""

    def __init__(self, homes):
        self.homes = homes

    def definition(self, name, node):
        doc = node["description"].text()
        hand_written = None
        if "x-cpp" in node:
            node["x-cpp"].allow("type", "header")
            hand_written = HandWritten(node["x-cpp"]["type"].text(), node["x-cpp"]["header"].text())
            node = node.without("x-cpp", "pattern", "minLength", "maxLength")
        node = node.without(*REMARKS)

        if "oneOf" in node:
            definition = self.union(name, node)
        elif "enum" in node:
            definition = enumeration(name, node)
        elif is_record(node):
            definition = self.record(name, node)
        else:
            definition = Newtype(name=name, type=self.type(node))
        definition.doc, definition.hand_written = doc, hand_written
        return definition

    # --- Types

    def type(self, node):
        node = node.without(*REMARKS)
        if node.get("nullable"):
            return optional(self.type(node.without("nullable")))
        if "$ref" in node:
            return self.reference(node)
        if "oneOf" in node or "enum" in node or is_record(node):
            raise node.error("a record, an enumeration or a union needs a named schema")
        if "allOf" in node:
            node.allow("allOf", "type")  # OpenAPI wants a `type` beside `nullable`.
            return self.reference(node["allOf"].elements()[0])
        if "type" not in node:
            node.allow()
            return Scalar("any")

        match node["type"].one_of("array", "object", *FORMATS):
            case "array":
                return self.array(node)
            case "object":
                node.allow("type", "additionalProperties")
                return Compound("map", (self.type(node["additionalProperties"]),))
        return scalar(node)

    def reference(self, node):
        node.allow("$ref")
        file, _, name = node["$ref"].text().partition("#/components/schemas/")
        if name not in self.homes:
            raise node.error(f"no schema is named `{name}`")
        if self.homes[name] != (file or node.file):
            raise node.error(f"`{name}` is defined in {self.homes[name]}")
        return Ref(name)

    def array(self, node):
        node.allow("type", "items", "minItems", "maxItems", "uniqueItems", "x-tuple")
        if node.get("minItems") != node.get("maxItems"):
            raise node.error("a length is either fixed or free")
        if "x-tuple" in node:
            return Compound("tuple", tuple(map(self.type, node["x-tuple"].elements())))

        items = (self.type(node["items"]),)
        if "minItems" in node:
            return Compound("array", items, node.get("minItems"))
        return Compound("set" if node.get("uniqueItems") else "list", items)

    # --- Records

    def record(self, name, node, skip=None):
        """`skip` names the property that holds a union's tag."""
        node = node.without(*REMARKS)
        if "allOf" in node:
            node.allow("allOf")
            parts = node["allOf"].elements()
            members = [member for part in parts for member in self.members_of(part, skip)]
            return Record(name=name, members=members)

        node.allow(*RECORD_KEYS)
        node["type"].one_of("object")
        closed = "additionalProperties" in node and not node["additionalProperties"].one_of(False)
        required = node.get("required", [])
        properties = dict(node.section("properties").entries())
        for key in required:
            if key not in properties:
                raise node["required"].error(f"`{key}` is no property")

        properties.pop(skip, None)
        members = [self.field(key, each, key in required) for key, each in properties.items()]
        return Record(name=name, members=members, closed=closed)

    def members_of(self, part, skip):
        if "$ref" not in part:
            return self.record("", part, skip).members
        type_ = self.reference(part)
        return [Field(naming.snake_case(type_.name), type_, Presence.FLATTENED)]

    def field(self, name, node, required):
        if "$ref" in node:
            node.allow("$ref")
        type_ = self.type(node.without(*FIELD_KEYS))
        tristate = node.get("x-tristate", False)

        if required and "default" in node:
            raise node.error("a required property has no default")
        if required:
            presence = Presence.REQUIRED
        elif "default" in node:
            presence = Presence.DEFAULTED
        else:
            presence = Presence.OPTIONAL
            type_ = Compound("optional", (optional(type_),)) if tristate else optional(type_)

        write = node["x-write"].one_of("always", "unless-empty") if "x-write" in node else None
        return Field(
            name, type_, presence, doc=node.get("description", ""), default=node.get("default"),
            write=write, tristate=tristate, secret=node.get("x-secret", False),
        )

    # --- Unions

    def union(self, name, node):
        node.allow("oneOf", "x-union", "x-catch-all")
        style = node["x-union"]
        style.allow("form", "tag", "content")
        form = style["form"].one_of("internal", "adjacent", "external", "untagged")

        union = Union(name=name, form=form, alternatives=[])
        if form in ("internal", "adjacent"):
            union.tag_key = style["tag"].text()
        if form == "adjacent":
            union.content_key = style["content"].text()
        union.alternatives = [self.alternative(union, each) for each in node["oneOf"].elements()]
        if "x-catch-all" in node:
            union.catch_all = node["x-catch-all"].one_of(*(each.tag for each in union.alternatives))
        return union

    def alternative(self, union, node):
        name = node["title"].text()
        match union.form:
            case "internal":
                tag = tag_of(node, union.tag_key)
                payload = internal_payload(self.record(name, node, skip=union.tag_key))
            case "adjacent":
                tag = tag_of(node, union.tag_key)
                properties, key = node["properties"], union.content_key
                properties.allow(union.tag_key, key)
                payload = self.payload(name, properties[key]) if key in properties else None
            case "external" if "enum" in node:
                tag, payload = only(node["enum"].elements(), node).text(), None
            case "external":
                tag, content = only(node["properties"].entries(), node)
                payload = self.payload(name, content)
            case _:
                tag, payload = None, self.payload(name, node)
        return Alternative(name, tag, payload, node.get("description", ""))

    def payload(self, name, node):
        return self.record(name, node) if is_record(node) else self.type(node)


def is_record(node):
    if "allOf" in node:
        return len(node["allOf"].elements()) > 1
    return node.get("type") == "object" and not isinstance(node.get("additionalProperties"), dict)


def optional(type_):
    is_optional = isinstance(type_, Compound) and type_.shape == "optional"
    return type_ if is_optional else Compound("optional", (type_,))


def scalar(node):
    kind, format_ = node.get("type"), node.get("format")
    node.allow("type", "format", *(["minimum"] if kind == "integer" else []))
    if format_ not in FORMATS[kind]:
        raise node.error(f"the format of {kind} is one of {FORMATS[kind]}")
    return Scalar(format_ or kind, nonzero="minimum" in node and node["minimum"].one_of(0, 1) == 1)


def enumeration(name, node):
    node.allow("type", "enum", "x-catch-all", "x-names", "x-help")
    node["type"].one_of("string")
    texts = [each.text() for each in node["enum"].elements()]
    names = node.section("x-names")
    names.allow(*texts)
    help_ = node.section("x-help")
    help_.allow(*texts)

    enumerators = {text: names.get(text, naming.pascal_case(text)) for text in texts}
    for text, enumerator in enumerators.items():
        if not naming.is_identifier(enumerator):
            raise node.error(f"`{text}` needs an entry in `x-names`")
    catch_all = node["x-catch-all"].one_of(*texts) if "x-catch-all" in node else None
    return Enumeration(name=name, enumerators=enumerators, catch_all=catch_all, help=help_.value)


def only(items, node):
    if len(items) != 1:
        raise node.error("an alternative has exactly one tag")
    return items[0]


def tag_of(node, key):
    if "allOf" in node:
        node = only([part for part in node["allOf"].elements() if "$ref" not in part], node)
    return only(node["properties"][key]["enum"].elements(), node).text()


def internal_payload(record):
    """Beside its tag an alternative has nothing, one other record, or fields of its own."""
    match record.members:
        case []:
            return None
        case [Field(presence=Presence.FLATTENED, type=type_)]:
            return type_
    return record
