"""What a finished program left behind."""

import json
import re
import shlex
import signal
from dataclasses import dataclass

_SANITIZER_REPORT = re.compile(r"(ERROR|WARNING|SUMMARY): \w+Sanitizer|:\d+:\d+: runtime error: ")
_CRASHES = {-signal.SIGABRT, -signal.SIGSEGV, -signal.SIGBUS, -signal.SIGILL, -signal.SIGFPE}


@dataclass(repr=False)
class Outcome:
    argv: list
    code: int
    out: str
    err: str
    seconds: float

    def ok(self):
        __tracebackhide__ = True
        assert self.code == 0, f"expected success\n{self}"
        return self

    def fails(self, code, *texts):
        """Asserts the exit code, and that each text is on standard error."""
        __tracebackhide__ = True
        assert self.code == code, f"expected exit code {code}\n{self}"
        for text in texts:
            assert text in self.err, f"expected {text!r} on standard error\n{self}"
        return self

    def sound(self):
        """Asserts what holds for every run: no crash, and no report of a sanitizer."""
        __tracebackhide__ = True
        assert self.code not in _CRASHES, f"the program crashed\n{self}"
        assert not _SANITIZER_REPORT.search(self.err), f"a sanitizer spoke\n{self}"
        return self

    @property
    def json(self):
        return json.loads(self.ok().out)

    @property
    def lines(self):
        return self.ok().out.splitlines()

    @property
    def rows(self):
        """The table on standard output, as a dict for each row, keyed by the headings."""
        header, *lines = self.lines or [""]
        headings = list(re.finditer(r"\S+( \S+)*", header))
        names = [heading[0] for heading in headings]
        starts = [heading.start() for heading in headings]
        return [dict(zip(names, _cells(line, starts))) for line in lines if line.strip()]

    def column(self, heading):
        return [row[heading] for row in self.rows]

    @property
    def fields(self):
        """The `label: value` or `label  value` lines of standard output, as a dict."""
        found = (re.fullmatch(r"\s*(\S.*?)(?::\s+|:$|\s{2,})(.*)", line) for line in self.lines)
        return {match[1]: match[2].strip() for match in found if match}

    def __repr__(self):
        return (
            f"$ {shlex.join(map(str, self.argv))}\nexit code {self.code}\n"
            f"--- standard output\n{self.out}--- standard error\n{self.err}"
        )


def _cells(line, starts):
    cells = re.split(r"\s{2,}", line.strip())
    if len(cells) == len(starts):
        return cells
    # An empty cell, or one with a gap in it: only the headings tell where the columns are.
    return [line[start:end].strip() for start, end in zip(starts, [*starts[1:], None])]
