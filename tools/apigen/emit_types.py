"""Writes a family's types: the structs in a header, and their record tables in a source file."""

from .cpp import comment, quoted, source_file
from .model import Compound, Enumeration, Newtype, Presence, Record, Scalar, Union
from .naming import member_name
from .node import DescriptionError


def files(family, speller):
    generated = [each for each in family.definitions if not each.hand_written]
    shared = [each for each in generated if each.name in speller.api.shared]
    own = [each for each in generated if each.name not in speller.api.shared]

    header, shared_header = speller.types_header(family.name), speller.shared_header(family.name)
    yield shared_header, types_header(shared_header, shared, [], speller)
    yield header, types_header(header, own, [shared_header], speller, family.operations)

    tables = [lines for definition in generated for lines in table(definition)]
    source = source_file([header, "corvel-record/table.hpp"], speller.namespace, tables)
    yield header.removesuffix(".hpp") + ".cpp", source


# --- Declarations


def types_header(path, definitions, includes, speller, operations=()):
    includes = {*includes, "corvel-record/described.hpp"}
    for definition in definitions:
        includes.update(name for each in definition.types() for name in speller.includes(each))
        if isinstance(definition, Union):
            includes.add("corvel-record/one_of.hpp")

    # A hand-written type goes by its schema's name too, wherever it is mentioned.
    aliases = []
    mentioned = {name for user in (*definitions, *operations) for name in user.references()}
    for name in sorted(mentioned):
        if hand_written := speller.api.definitions[name].hand_written:
            includes.add(hand_written.header)
            aliases.append(f"using {name} = {hand_written.type};")

    blocks = [comment(each.doc) + declaration(each, speller) for each in definitions]
    return source_file(includes - {path}, speller.namespace, [aliases, *blocks], header=True)


def declaration(definition, speller):
    name = definition.name
    match definition:
        case Enumeration():
            enumerators = [f"  {each}," for each in definition.enumerators.values()]
            return [f"enum class {name} {{", *enumerators, "};", f"CORVEL_DESCRIBED_ENUM({name});"]
        case Record():
            return record_struct(definition, speller)
        case Newtype():
            return struct(name, [f"  {speller.type(definition.type)} value{{}};"])
        case Union():
            return union_struct(definition, speller.qualified())


def struct(name, members):
    return [f"struct {name} {{", *members, "  CORVEL_DESCRIBED;", "};"]


def record_struct(record, speller):
    lines = []
    for field in record.members:
        lines += comment(field.doc, "  ")
        name = member_name(field.name)
        lines.append(f"  {speller.type(field.type)} {name}{initialiser(record, field, speller)};")
    return struct(record.name, lines)


def initialiser(record, field, speller):
    if field.presence != Presence.DEFAULTED:
        return "{}" if is_trivial(field.type, speller) else ""
    try:
        return " = " + speller.value(field.type, field.default)
    except ValueError as error:
        raise DescriptionError(f"{record.name}.{field.name}: {error}") from None


def is_trivial(type_, speller):
    """Whether a member of the type would be left uninitialised."""
    match type_:
        case Scalar(kind):
            return "int" in kind or kind in ("boolean", "float", "double")
        case Compound(shape):
            return shape == "array"
    return isinstance(speller.api.definitions[type_.name], Enumeration)


def value_member(union):
    """The name of the only member of an alternative that carries one value."""
    return member_name(union.content_key or "value")


def union_struct(union, speller):
    lines = []
    for alternative in union.alternatives:
        lines += comment(alternative.doc)
        match alternative.payload:
            case None:
                lines.append(f"struct {alternative.name} {{}};")
            case Record() as record:
                lines += record_struct(record, speller)
            case type_:
                member = f"  {speller.type(type_)} {value_member(union)}{{}};"
                lines += struct(alternative.name, [member])

    names = ", ".join(each.name for each in union.alternatives)
    lines.append(f"CORVEL_ONE_OF({union.name}, {names});")
    return [f"struct {union.name} {{", *("  " + line for line in lines), "};"]


# --- Tables


def table(definition):
    """The blocks of lines that describe a definition to the record engine."""
    doc = f"doc({quoted(definition.doc)})"
    match definition:
        case Enumeration():
            rows = [member_row(definition, text) for text in definition.enumerators]
            yield macro("CORVEL_ENUM", definition.name, [doc, *rows])
        case Record():
            yield record_table(definition.name, definition, [doc])
        case Newtype():
            yield macro("CORVEL_NEWTYPE", definition.name, ["value", doc])
        case Union():
            yield from union_tables(definition, doc)


def macro(name, subject, rows):
    return [",\n    ".join([f"{name}({subject}", *rows]) + ");"]


def catch_all(definition, text):
    return ".catch_all()" if text is not None and text == definition.catch_all else ""


def member_row(enumeration, text):
    row = f"MEMBER({enumeration.enumerators[text]}, {quoted(text)})" + catch_all(enumeration, text)
    return row + (f".doc({quoted(enumeration.help[text])})" if text in enumeration.help else "")


def record_table(name, record, words):
    words = [*words, "omit_absent"] + ["deny_unknown"] * record.closed
    return macro("CORVEL_RECORD", name, words + [field_row(each) for each in record.members])


def field_row(field):
    member = member_name(field.name)
    is_optional = isinstance(field.type, Compound) and field.type.shape == "optional"
    inner = field.type.items[0] if is_optional else field.type

    modifiers = {
        f"named({quoted(field.name)})": member.removesuffix("_") != field.name,
        "required()": is_optional and field.presence == Presence.REQUIRED,
        "defaulted()": field.presence == Presence.DEFAULTED,
        "flatten()": field.presence == Presence.FLATTENED,
        "always()": field.write == "always",
        "omit_empty()": field.write == "unless-empty",
        "nonzero()": isinstance(inner, Scalar) and inner.nonzero,
        "secret()": field.secret,
        f"doc({quoted(field.doc)})": field.doc,
    }
    return ".".join([f"FIELD({member})", *(call for call, applies in modifiers.items() if applies)])


def union_tables(union, doc):
    rows = []
    for alternative in union.alternatives:
        name = f"{union.name}::{alternative.name}"
        if isinstance(alternative.payload, Record):
            yield record_table(name, alternative.payload, [])
        elif alternative.payload:
            yield macro("CORVEL_NEWTYPE", name, [value_member(union)])

        tag = quoted(alternative.tag or alternative.name)
        row = f"ALTERNATIVE({alternative.name}, {tag})" + catch_all(union, alternative.tag)
        rows.append(row + (f".doc({quoted(alternative.doc)})" if alternative.doc else ""))

    forms = {
        "internal": [f"internal({quoted(union.tag_key)})"],
        "adjacent": [f"adjacent({quoted(union.tag_key)}, {quoted(union.content_key)})"],
        "external": [],
        "untagged": ["untagged"],
    }
    yield macro("CORVEL_UNION", union.name, [doc, *forms[union.form], *rows])
