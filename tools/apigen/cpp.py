"""How types, values and files are spelled in C++."""

import json
import textwrap
from dataclasses import dataclass, replace

from .model import Api, Compound, Enumeration, Newtype, Record, Ref, Scalar, Union
from .naming import member_name

BANNER = "// Generated from the API description. Change that, not this file.\n"

# Scalars that are types of ours, within `corvel`, and the headers that declare them.
OUR_SCALARS = {
    "any": ("record::Value", "corvel-record/value.hpp"),
    "uuid": ("Uuid", "corvel-base/uuid.hpp"),
    "date-time": ("Time", "corvel-base/time.hpp"),
    "date": ("Date", "corvel-base/time.hpp"),
    "ip": ("IpAddr", "corvel-base/address.hpp"),
    "ipv4": ("Ipv4Addr", "corvel-base/address.hpp"),
    "ipv6": ("Ipv6Addr", "corvel-base/address.hpp"),
}
BUILT_IN_SCALARS = {
    "string": "std::string",
    "binary": "std::string",
    "boolean": "bool",
    "float": "float",
    "double": "double",
}
CONTAINERS = {
    "list": ("std::vector<{}>", "<vector>"),
    "set": ("std::set<{}>", "<set>"),
    "map": ("std::map<std::string, {}>", "<map>"),
    "array": ("std::array<{}, {length}>", "<array>"),
    "tuple": ("std::tuple<{}>", "<tuple>"),
    "optional": ("std::optional<{}>", "<optional>"),
}


def quoted(text):
    return json.dumps(text, ensure_ascii=False)


def comment(text, indent=""):
    """The lines of a documentation comment."""
    prefix = indent + "/// "
    return textwrap.wrap(text, 100, initial_indent=prefix, subsequent_indent=prefix)


def source_file(includes, namespace, blocks, header=False):
    """A whole file. Each block is a list of lines, and a blank line parts the blocks."""
    system = sorted(f"#include {each}" for each in set(includes) if each.startswith("<"))
    ours = sorted(f'#include "{each}"' for each in set(includes) if not each.startswith("<"))
    blocks = [
        ["#pragma once"] if header else [], system, ours,
        [f"namespace {namespace} {{"], *blocks, [f"}}  // namespace {namespace}"],
    ]
    return BANNER + "\n\n".join("\n".join(block) for block in blocks if block) + "\n"


@dataclass(frozen=True)
class Speller:
    """Spells the types of one API, whose client is `library` and lives in `namespace`."""

    api: Api
    library: str
    namespace: str
    qualify: bool = False

    def qualified(self):
        """For scopes whose own names (alternatives, builders) may hide those of the types."""
        return replace(self, qualify=True)

    def types_header(self, family):
        return f"{self.library}/types/{family}.hpp"

    def shared_header(self, family):
        """The part of a family's types that other families include, which keeps them light."""
        return f"{self.library}/types/shared/{family}.hpp"

    def type(self, type_):
        match type_:
            case Scalar(kind) if kind in OUR_SCALARS:
                return ("corvel::" if self.qualify else "") + OUR_SCALARS[kind][0]
            case Scalar(kind):
                return BUILT_IN_SCALARS.get(kind, f"{kind}_t")
            case Ref(name) if hand_written := self.api.definitions[name].hand_written:
                return hand_written.type
            case Ref(name):
                return f"{self.namespace}::{name}" if self.qualify else name
            case Compound(shape, items, length):
                return CONTAINERS[shape][0].format(", ".join(map(self.type, items)), length=length)

    def includes(self, type_):
        match type_:
            case Scalar(kind) if kind in OUR_SCALARS:
                return [OUR_SCALARS[kind][1]]
            case Scalar():
                return ["<cstdint>", "<string>"]
            case Ref(name) if hand_written := self.api.definitions[name].hand_written:
                return [hand_written.header]
            case Ref(name):
                header = self.shared_header if name in self.api.shared else self.types_header
                return [header(self.api.definitions[name].family)]
            case Compound(shape, items):
                inner = [each for item in items for each in self.includes(item)]
                return [CONTAINERS[shape][1], *inner]

    def value(self, type_, value):
        """The initialiser for a JSON value. Raises ValueError if the type cannot hold it."""
        match type_, value:
            case Compound("optional") | Scalar("any"), None:
                return "{}"
            case Compound("optional", [inner]), _:
                text = self.value(inner, value)
                return self.type(inner) + text if text.startswith("{") else text
            case Compound("list" | "set" | "array", [item]), list():
                return "{" + ", ".join(self.value(item, each) for each in value) + "}"
            case Compound("map"), dict() if not value:
                return "{}"
            case Scalar("any"), dict() if not value:
                return "corvel::record::Object()"
            case Scalar(), _ if (text := self.scalar_value(type_, value)) is not None:
                return text
            case Ref(name), _ if (text := self.named_value(self.api.definitions[name], value)):
                return text
        raise ValueError(f"{value!r} is no default for {self.type(type_)}")

    def scalar_value(self, type_, value):
        match type_.kind, value:
            case "boolean", bool():
                return json.dumps(value)
            case "string", str():
                return quoted(value)
            case kind, str() if kind in OUR_SCALARS and kind != "any":
                return f"{self.type(type_)}::parse({quoted(value)}).take()"
            case kind, int() if "int" in kind and not isinstance(value, bool):
                return str(value)
            case "float" | "double", int() | float():
                return repr(float(value))
        return None

    def named_value(self, definition, value):
        name = self.type(Ref(definition.name))
        match definition, value:
            case Enumeration(), str() if value in definition.enumerators:
                return f"{name}::{definition.enumerators[value]}"
            case Newtype(), _:
                return "{" + self.value(definition.type, value) + "}"
            case Record(), dict():
                return self.record_value(definition, value)
            case Union(form="internal"), dict():
                rest = {key: each for key, each in value.items() if key != definition.tag_key}
                return self.alternative_value(definition, value.get(definition.tag_key), rest)
            case Union(form="adjacent"), dict():
                content = value.get(definition.content_key)
                return self.alternative_value(definition, value.get(definition.tag_key), content)
            case Union(form="external"), str():
                return self.alternative_value(definition, value, None)
        return None

    def record_value(self, record, value):
        members = [each for each in record.members if each.name in value]
        if len(members) != len(value):
            return None
        pairs = (f".{member_name(m.name)} = {self.value(m.type, value[m.name])}" for m in members)
        return "{" + ", ".join(pairs) + "}"

    def alternative_value(self, union, tag, content):
        for alternative in union.alternatives:
            if alternative.tag != tag:
                continue
            name = f"{self.type(Ref(union.name))}::{alternative.name}"
            match alternative.payload:
                case None:
                    return name + "{}"
                case Record() as record:
                    text = self.record_value(record, content)
                    return text and name + text
                case type_:
                    return f"{name}{{{self.value(type_, content)}}}"
        return None
