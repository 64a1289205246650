"""The record engine's TOML source against Python's own TOML reader."""

import datetime
import tomllib
from pathlib import Path

import pytest

DOCUMENTS = sorted((Path(__file__).parent / "documents").glob("*.toml"))


def plain(value):
    """What the engine makes of a value: a date or time is a table of one key, in its TOML form."""
    if isinstance(value, dict):
        return {key: plain(member) for key, member in value.items()}
    if isinstance(value, list):
        return [plain(element) for element in value]
    if not isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value

    text = value.isoformat()
    if isinstance(value, datetime.datetime) and value.utcoffset() == datetime.timedelta(0):
        text = text.replace("+00:00", "Z")
    if getattr(value, "microsecond", 0):
        head, _, tail = text.partition(".")
        text = f"{head}.{tail[:6]}000{tail[6:]}"
    return {"$datetime": text}


@pytest.mark.parametrize("document", DOCUMENTS, ids=[path.stem for path in DOCUMENTS])
def test_the_engine_reads_what_tomllib_reads(program, document):
    text = document.read_bytes()
    expected = plain(tomllib.loads(text.decode()))
    assert program("record-probe")(stdin=text).json == expected


@pytest.mark.parametrize("text, message", [
    (b'name = "x"\nname = "y"\n', "TOML parse error at line 2, column 8\n  |\n2 | name = \"y\"\n"
                                  "  |        ^\nError while parsing key-value pair: cannot "
                                  "redefine existing string 'name'\n"),
    (b"[t]\nx = 1\n[t]\n", "TOML parse error at line 3, column "),
])
def test_a_document_that_is_no_toml_is_shown_at_its_fault(program, text, message):
    with pytest.raises(tomllib.TOMLDecodeError):
        tomllib.loads(text.decode())
    run = program("record-probe")(stdin=text)
    assert run.code == 1 and run.err.startswith(message)
