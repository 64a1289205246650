"""Writes a family's operations: a row and a thin request builder for each."""

from dataclasses import dataclass

from .cpp import comment, quoted, source_file
from .model import Compound, Presence, Record, Ref, Scalar
from .naming import member_name, pascal_case

CORE = "corvel::client"

# How the refusal of a 0 names the type.
NONZERO_TYPES = {f"uint{bits}": f":: std :: num :: NonZeroU{bits}" for bits in (8, 16, 32, 64)}


def files(family, speller):
    builders = [Builder(each, speller.qualified()) for each in family.operations]
    header = f"{speller.library}/{family.name}.hpp"

    includes = {f"{speller.library}/client.hpp", speller.types_header(family.name)}
    includes.update(name for builder in builders for name in builder.includes())
    classes = [builder.declaration() for builder in builders]
    yield header, source_file(includes, speller.namespace + "::ops", classes, header=True)

    includes = [header, "corvel-client-core/operation.hpp", "corvel-record/any_ref.hpp"]
    blocks = [block for builder in builders for block in builder.definitions()]
    yield header.removesuffix(".hpp") + ".cpp", source_file(includes, speller.namespace, blocks)


def setter_type(parameter):
    return parameter.type if parameter.required else Compound("optional", (parameter.type,))


@dataclass
class Method:
    """`last_default` is the default argument of the last parameter, if it has one."""

    result: str
    name: str
    parameters: str
    statements: list[str]
    doc: str = ""
    last_default: str = ""
    const: bool = True

    def signature(self, declaring):
        default = f" = {self.last_default}" if declaring and self.last_default else ""
        return f"{self.name}({self.parameters}{default})" + " const" * self.const


class Builder:
    """The request builder of one operation."""

    def __init__(self, operation, speller):
        self.operation = operation
        self.speller = speller
        self.name = pascal_case(operation.id)
        self.row = operation.id.upper()
        self.reply = speller.type(operation.reply.type) if operation.reply else "void"
        self.item = speller.api.page_item(operation)

    def includes(self):
        operation = self.operation
        yield "corvel-client-core/request.hpp"
        if self.item:
            yield "corvel-client-core/pager.hpp"
        for part in filter(None, [*operation.parameters, operation.body, operation.reply]):
            yield from self.speller.includes(part.type)

    def methods(self):
        for index, each in enumerate(self.operation.parameters):
            call = f"set_parameter({index}, {{}});"
            yield self.setter(member_name(each.name), setter_type(each), call, each.doc)
        if self.operation.body:
            yield self.setter("body", self.operation.body.type, "set_body({});")
        yield self.send()
        if self.item:
            yield from self.pagers(self.speller.type(self.item))

    def setter(self, name, type_, call, doc=""):
        parameter, value = f"const {self.speller.type(type_)}& value", "value"
        if self.speller.type(type_) == "std::string":
            parameter, value = "std::string_view value", "std::string(value)"
        statements = [call.format(value), "return *this;"]
        return Method(f"{self.name}&", name, parameter, statements, doc, const=False)

    def send(self):
        statements = ["return perform(head);"]
        if self.operation.reply:
            statements = [f"{self.reply} reply{{}};", "TRY(perform(reply, head));", "return reply;"]
        result, head = f"corvel::Result<{self.reply}>", f"{CORE}::ReplyHead* head"
        return Method(result, "send", head, statements, last_default="nullptr")

    def pagers(self, item):
        paging = f"const {CORE}::Paging& paging"
        call = [f"return {CORE}::all_items<{item}>(*this, paging);"]
        result = f"corvel::Result<std::vector<{item}>>"
        yield Method(result, "all_items", paging, call, last_default="{}")

        parameters = f"const {CORE}::PageVisitor<{item}>& visit, {paging}"
        call = [f"return {CORE}::each_page(*this, visit, paging);"]
        yield Method("corvel::Result<>", "each_page", parameters, call, last_default="{}")

    def declaration(self):
        operation = self.operation
        lines = comment(f"{operation.method.upper()} {operation.path}: {operation.summary}")
        if operation.assumed:
            lines += comment(f"Not verified against a server: {', '.join(operation.assumed)}.")
        lines += [
            f"class [[nodiscard]] {self.name} : public {CORE}::Request {{",
            " public:",
            f"  using Reply = {self.reply};",
            f"  explicit {self.name}(const {CORE}::Connection& connection);",
        ]
        for method in self.methods():
            lines += comment(method.doc, "  ")
            lines.append(f"  {method.result} {method.signature(declaring=True)};")
        return [*lines, "};"]

    def definitions(self):
        yield self.table()

        blank_body = []
        if self.unset_body() == "":
            blank_body = [f"set_body({self.speller.type(self.operation.body.type)}{{}});"]
        constructor = f"ops::{self.name}::{self.name}(const {CORE}::Connection& connection)"
        yield function(f"{constructor}\n    : Request(connection, {self.row})", blank_body)

        maker = f"ops::{self.name} Client::{member_name(self.operation.id)}() const"
        yield function(maker, [f"return ops::{self.name}(connection_);"])

        for method in self.methods():
            head = f"auto ops::{self.name}::{method.signature(declaring=False)} -> {method.result}"
            yield function(head, method.statements)

    def unset_body(self):
        """Why the request cannot go before `body` is called; empty if a blank record will do."""
        if not self.operation.body:
            return None
        type_ = self.operation.body.type
        record = self.speller.api.definitions[type_.name] if isinstance(type_, Ref) else None
        if not isinstance(record, Record) or record.hand_written or self.operation.body.whole:
            return "body was not initialized"

        needed = (Presence.REQUIRED, Presence.FLATTENED)
        missing = [each.name for each in record.members if each.presence in needed]
        return f"no value supplied for {missing[0]}" if missing else ""

    def table(self):
        operation, lines = self.operation, []
        members = {
            "id": quoted(operation.id),
            "method": f"corvel::http::Method::{operation.method.title()}",
            "path": quoted(operation.path),
        }
        if operation.parameters:
            members["parameters"] = f"{self.row}_PARAMETERS"
            lines.append(f"constexpr {CORE}::Parameter {self.row}_PARAMETERS[] = {{")
            lines += [f"    {parameter_row(each)}," for each in operation.parameters] + ["};"]
        if operation.body:
            members["body"] = f"{CORE}::Encoding::{operation.body.encoding.title()}"
            members["unset_body"] = quoted(self.unset_body())
        members["status"] = operation.status
        if operation.reply:
            members["reply"] = f"{CORE}::Encoding::{operation.reply.encoding.title()}"
            if self.speller.api.holds_secret(operation.reply.type):
                members["reply_is_secret"] = "true"

        lines.append(f"constexpr {CORE}::Operation {self.row}{{")
        return lines + [f"    .{name} = {value}," for name, value in members.items()] + ["};"]


def parameter_row(parameter):
    location = f"{CORE}::In::{parameter.location.title()}"
    members = [f".name = {quoted(parameter.name)}", f".in = {location}"]
    if parameter.required:
        members.append(".required = true")
    if isinstance(parameter.type, Scalar) and parameter.type.nonzero:
        members.append(f".nonzero_type = {quoted(NONZERO_TYPES[parameter.type.kind])}")
    return "{" + ", ".join(members) + "}"


def function(head, statements):
    return [head + " {", *("  " + each for each in statements), "}"]
