"""Runs a table of command lines in a stand-in host: each row is the command, the exit code it
must end with, and a text that its output (standard output, then standard error) must hold.

A row's command is split as a shell would; `input` rows feed standard input. The tables of the
tests are also what `python3 -m standins.host.coverage` compares with the fake's forms."""

from dataclasses import dataclass


@dataclass
class Row:
    command: str
    code: int = 0
    text: str = ""
    input: str | None = None
    env: dict | None = None


def check(host, rows):
    __tracebackhide__ = True
    for row in rows:
        row = row if isinstance(row, Row) else Row(*row)
        run = host.run(row.command, input=row.input, env=row.env)
        assert run.code == row.code, f"{row.command}: expected exit code {row.code}\n{run}"
        assert row.text in run.out + run.err, f"{row.command}: expected {row.text!r}\n{run}"
