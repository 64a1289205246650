"""Writes a family's operations: a row and a thin request builder for each."""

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


class Builder:
    def __init__(self, operation, speller):
        self.operation = operation
        self.speller = speller
        self.name = pascal_case(operation.id)
        self.row = operation.id.upper()
        self.reply = speller.type(operation.reply.type) if operation.reply else "void"
        item = speller.api.page_item(operation)
        self.item = item and speller.type(item)

    def includes(self):
        operation = self.operation
        parts = [part for part in (*operation.parameters, operation.body, operation.reply) if part]
        core = "corvel-client-core/pager.hpp" if self.item else "corvel-client-core/request.hpp"
        headers = [name for part in parts for name in self.speller.includes(part.type)]
        return ["corvel-client-core/request.hpp", core, *headers]

    def argument(self, type_):
        if type_ in (Scalar("string"), Scalar("binary")):
            return "std::string_view"
        return f"const {self.speller.type(type_)}&"

    def methods(self):
        """Each method as its return type, its signature, its statements and its comment."""
        for index, parameter in enumerate(self.operation.parameters):
            type_ = setter_type(parameter)
            value = "std::string(value)" if type_ == Scalar("string") else "value"
            yield (
                f"{self.name}&", f"{member_name(parameter.name)}({self.argument(type_)} value)",
                [f"set_parameter({index}, {value});", "return *this;"], parameter.doc,
            )

        if body := self.operation.body:
            is_text = self.argument(body.type) == "std::string_view"
            yield (
                f"{self.name}&", f"body({self.argument(body.type)} value)",
                [f"set_body({'std::string(value)' if is_text else 'value'});", "return *this;"], "",
            )

        send = ["return perform(head);"]
        if self.operation.reply:
            send = [f"{self.reply} reply{{}};", "TRY(perform(reply, head));", "return reply;"]
        yield f"corvel::Result<{self.reply}>", f"send({CORE}::ReplyHead* head = nullptr) const", send, ""

        if self.item:
            paging = f"const {CORE}::Paging& paging = {{}}"
            yield (
                f"corvel::Result<std::vector<{self.item}>>", f"all_items({paging}) const",
                [f"return {CORE}::all_items<{self.item}>(*this, paging);"],
                "The items of every page.",
            )
            yield (
                "corvel::Result<>",
                f"each_page(const {CORE}::PageVisitor<{self.item}>& visit, {paging}) const",
                [f"return {CORE}::each_page(*this, visit, paging);"], "",
            )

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
        for result, signature, _, doc in self.methods():
            lines += [*comment(doc, "  "), f"  {result} {signature};"]
        return [*lines, "};"]

    def definitions(self):
        yield self.table()

        unset = self.unset_body()
        blank = f" set_body({self.speller.type(self.operation.body.type)}{{}}); " if unset == "" else ""
        yield [
            f"ops::{self.name}::{self.name}(const {CORE}::Connection& connection)",
            f"    : Request(connection, {self.row}) {{{blank}}}",
        ]
        yield function(
            f"ops::{self.name} Client::{member_name(self.operation.id)}() const",
            [f"return ops::{self.name}(connection_);"],
        )
        for result, signature, statements, _ in self.methods():
            signature = signature.replace(" = nullptr", "").replace(" = {}", "")
            yield function(f"auto ops::{self.name}::{signature} -> {result}", statements)

    def unset_body(self):
        """Why the request cannot go before `body` is called; empty if a blank record will do."""
        if not self.operation.body:
            return None
        type_ = self.operation.body.type
        record = self.speller.api.definitions[type_.name] if isinstance(type_, Ref) else None
        if not isinstance(record, Record) or record.hand_written:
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
    members = [f".name = {quoted(parameter.name)}", f".in = {CORE}::In::{parameter.location.title()}"]
    if parameter.required:
        members.append(".required = true")
    if isinstance(parameter.type, Scalar) and parameter.type.nonzero:
        members.append(f".nonzero_type = {quoted(NONZERO_TYPES[parameter.type.kind])}")
    return "{" + ", ".join(members) + "}"


def function(head, statements):
    return [head + " {", *("  " + each for each in statements), "}"]
