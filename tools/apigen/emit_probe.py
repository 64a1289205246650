"""Writes the tables through which the conformance tests reach every type and every builder."""

from .cpp import quoted, source_file
from .emit_operations import setter_type
from .model import Ref
from .naming import member_name


def files(family, speller):
    rows = [
        f"    probe::type<{speller.qualified().type(Ref(each.name))}>({quoted(each.name)}),"
        for each in family.definitions
    ]
    for operation in family.operations:
        rows += sender(operation, speller.qualified())

    includes = ["api/probe.hpp", f"{speller.library}/{family.name}.hpp"]
    includes += [each.hand_written.header for each in family.definitions if each.hand_written]
    table = ["[[maybe_unused]] static const bool REGISTERED[] = {", *rows, "};"]
    yield f"probe/{family.name}.cpp", source_file(includes, speller.namespace, [table])


def sender(operation, speller):
    arguments = [(each.name, setter_type(each)) for each in operation.parameters]
    if operation.body:
        arguments.append(("body", operation.body.type))

    lines = [
        f"    probe::operation({quoted(operation.id)}, [](const probe::Call& call) {{",
        f"      auto request = call.client<Client>().{member_name(operation.id)}();",
    ]
    for name, type_ in arguments:
        value = f"call.argument<{speller.type(type_)}>({quoted(name)})"
        lines.append(f"      if (call.has({quoted(name)})) request.{member_name(name)}({value});")
    return [*lines, "      return probe::answer(request.send());", "    }),"]
