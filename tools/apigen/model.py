"""An API as the emitters see it: checked, with references resolved and no OpenAPI left in it."""

from dataclasses import dataclass, field
from enum import Enum, auto
from functools import cached_property


# --- Types, as a field or a parameter mentions them


@dataclass(frozen=True)
class Scalar:
    """`kind` is the format where there is one, else the type; "any" is free-form JSON."""

    kind: str
    nonzero: bool = False


@dataclass(frozen=True)
class Ref:
    name: str


@dataclass(frozen=True)
class Compound:
    """`shape` is list, set, map, array (of `length` items), tuple or optional."""

    shape: str
    items: tuple
    length: int = 0


Type = Scalar | Ref | Compound


def references(type_):
    """The names of the definitions that a type mentions."""
    match type_:
        case Ref(name):
            return [name]
        case Compound(_, items):
            return [name for item in items for name in references(item)]
    return []


# --- Named definitions


class Presence(Enum):
    REQUIRED = auto()
    OPTIONAL = auto()
    DEFAULTED = auto()
    FLATTENED = auto()


@dataclass
class Field:
    name: str
    type: Type
    presence: Presence
    doc: str = ""
    default: object = None
    write: str | None = None
    tristate: bool = False
    secret: bool = False


@dataclass
class HandWritten:
    """The C++ type that stands for a definition in place of a generated one."""

    type: str
    header: str


@dataclass(kw_only=True)
class Definition:
    name: str
    family: str = ""
    doc: str = ""
    hand_written: HandWritten | None = None

    def fields(self):
        """Every field that is spelled out inside the definition."""
        return []

    def types(self):
        """Every type that the definition mentions."""
        return [each.type for each in self.fields()]

    def references(self):
        return [name for type_ in self.types() for name in references(type_)]


@dataclass(kw_only=True)
class Record(Definition):
    members: list[Field]
    closed: bool = False

    def fields(self):
        return self.members


@dataclass(kw_only=True)
class Enumeration(Definition):
    enumerators: dict[str, str]  # from wire text to C++ name
    help: dict[str, str]
    catch_all: str | None = None


@dataclass(kw_only=True)
class Newtype(Definition):
    type: Type

    def types(self):
        return [self.type]


@dataclass
class Alternative:
    """`payload` is a record of its own, another type, or None for a unit alternative."""

    name: str
    tag: str | None
    payload: Record | Type | None
    doc: str = ""


@dataclass(kw_only=True)
class Union(Definition):
    form: str
    alternatives: list[Alternative]
    tag_key: str | None = None
    content_key: str | None = None
    catch_all: str | None = None

    def fields(self):
        payloads = [each.payload for each in self.alternatives]
        return [member for each in payloads if isinstance(each, Record) for member in each.members]

    def types(self):
        payloads = [each.payload for each in self.alternatives]
        return super().types() + [each for each in payloads if isinstance(each, Type)]


# --- Operations


@dataclass
class Parameter:
    name: str
    location: str  # path, query or header
    type: Type
    required: bool
    doc: str = ""


@dataclass
class Payload:
    encoding: str  # json, form or bytes
    type: Type
    whole: bool = False  # while unset, a body is missed as such and not by its first member


@dataclass
class Operation:
    id: str
    method: str
    path: str
    summary: str
    parameters: list[Parameter]
    body: Payload | None
    status: int
    reply: Payload | None
    assumed: list[str]

    def references(self):
        parts = [*self.parameters, self.body, self.reply]
        return [name for part in parts if part for name in references(part.type)]


@dataclass
class Family:
    name: str
    title: str
    definitions: list[Definition] = field(default_factory=list)
    operations: list[Operation] = field(default_factory=list)


@dataclass
class Api:
    version: str
    families: list[Family]
    definitions: dict[str, Definition]

    def operations(self):
        return [operation for family in self.families for operation in family.operations]

    def reachable(self, names):
        """These definitions and all that they mention, at any depth."""
        found, pending = set(), list(names)
        while pending:
            if (name := pending.pop()) not in found:
                found.add(name)
                pending += self.definitions[name].references()
        return found

    @cached_property
    def shared(self):
        """The definitions that are needed outside their own family."""
        return self.reachable(
            name
            for family in self.families
            for user in (*family.definitions, *family.operations)
            for name in user.references()
            if self.definitions[name].family != family.name
        )

    def holds_secret(self, type_):
        inside = [self.definitions[name] for name in self.reachable(references(type_))]
        return any(each.secret for definition in inside for each in definition.fields())

    def page_item(self, operation):
        """The item type of an operation that lists page by page, else None."""
        takes_cursor = any(each.name == "page_token" for each in operation.parameters)
        if not (takes_cursor and operation.reply and isinstance(operation.reply.type, Ref)):
            return None
        reply = self.definitions[operation.reply.type.name]
        page = {each.name: each.type for each in reply.fields()}
        return page["items"].items[0] if {"items", "next_page"} <= page.keys() else None
