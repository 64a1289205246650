"""Checks that every argv form of the fake tools, and of the real programs that the callers run,
has a row in a table of the stand-in host's tests: python3 -m standins.host.coverage"""

import importlib
import os
import shlex
import sys
from pathlib import Path

from .forms import Row
from .launcher import FAKE

HERE = Path(__file__).resolve().parent


def registry():
    sys.path.insert(0, str(FAKE))
    import registry as table
    import tools

    tools.load_all()

    sys.path.remove(str(FAKE))
    return table


def rows():
    """Every row of every table (a module-level list of rows) of the tests beside this file."""
    for path in sorted(HERE.glob("test_*.py")):
        module = importlib.import_module(f"{__package__}.{path.stem}")
        for value in vars(module).values():
            if isinstance(value, list):
                for row in value:
                    if isinstance(row, Row):
                        yield row.command
                    elif isinstance(row, tuple) and row and isinstance(row[0], str):
                        yield row[0]


def main():
    table = registry()
    forms = table.FORMS + table.REAL_FORMS
    covered = set()
    for command in rows():
        argv = shlex.split(command)
        entry, _ = table.find(os.path.basename(argv[0]), argv[1:], forms)
        if entry is not None:
            covered.add(id(entry))
    missing = [f"{entry.tool} {entry.pattern.text}" for entry in forms if id(entry) not in covered]
    print(f"{len(forms) - len(missing)} of {len(forms)} argv forms have a test")
    for form in missing:
        print(f"  no test: {form}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
