"""From the names of a description to the names of C++."""

import re

# The keywords, the lower-case macros of the C library, and the member that every record has.
RESERVED = frozenset(
    """alignas alignof and asm auto bool break case catch char class concept const constexpr
    continue default delete do double else enum errno explicit export extern false float for friend
    goto if inline int long mutable namespace new not operator or private protected public register
    requires return short signed sizeof static stderr stdin stdout struct switch template this throw
    true try typedef typeid typename union unsigned using virtual void volatile while xor
    record_type""".split()
)


def words(text):
    return [word for word in re.split(r"[^A-Za-z0-9]+", text) if word]


def pascal_case(text):
    """vpc_create and VPC-CREATE give VpcCreate; a text in PascalCase stays as it is."""
    parts = [word.lower() if word.isupper() else word for word in words(text)]
    return "".join(part[0].upper() + part[1:] for part in parts)


def snake_case(text):
    return "_".join(words(re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", text))).lower()


def member_name(wire_name):
    name = snake_case(wire_name)
    return name + "_" if name in RESERVED else name


def is_identifier(name):
    return re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", name) is not None
