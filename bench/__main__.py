"""Runs the cases named, or all, and prints the table of docs/performance.md.

A missed target is marked and is no failure: times depend on the machine and on what else it does.
"""

import contextlib
import os
import sys
import tempfile
from pathlib import Path

from harness.program import Corveladm
from standins import StandIn

from .cases import CASES
from .timing import interleave

HEADINGS = [
    "work", "median", "range", "against", "median", "range", "ratio", "at most", "peak MiB", "under", ""
]


def chosen(names):
    cases = {case.__name__: case for case in CASES}
    if unknown := [name for name in names if name not in cases]:
        sys.exit(f"there is no case {unknown[0]}; the cases are {', '.join(cases)}")
    return [cases[name] for name in names or cases]


def milliseconds(job):
    return f"{job.seconds * 1000:.1f} ms" if job else ""


def spread(job):
    """From the quickest run to the slowest."""
    return "{:.1f}–{:.1f}".format(*(seconds * 1000 for seconds in job.spread)) if job else ""


def cells(row):
    ratio = row.baseline and row.job.seconds / row.baseline.seconds
    peak = row.job.peak_mib()
    ratio_missed = row.most_ratio and ratio > row.most_ratio
    missed = ratio_missed or (row.most_mib and peak >= row.most_mib)
    return [
        row.work,
        milliseconds(row.job),
        spread(row.job),
        row.against,
        milliseconds(row.baseline),
        spread(row.baseline),
        f"{ratio:.2f}" if ratio else "",
        f"{row.most_ratio:g}" if row.most_ratio else "",
        f"{peak:.1f}",
        f"{row.most_mib:.0f}" if row.most_mib else "",
        "MISSED" if missed else "",
    ]


def print_table(lines):
    widths = [max(3, *map(len, column)) for column in zip(HEADINGS, *lines)]
    for line in [HEADINGS, ["-" * width for width in widths], *lines]:
        print("|", " | ".join(cell.ljust(width) for cell, width in zip(line, widths)), "|")


def main():
    with contextlib.ExitStack() as stack:
        rows = []
        for case in chosen(sys.argv[1:]):
            api = stack.enter_context(StandIn("admin"))
            home = stack.enter_context(tempfile.TemporaryDirectory(prefix="corvel-bench-"))
            rows += case(Corveladm(Path(home), api), api)
            assert not api.violations, api.violations

        interleave({job: row.runs for row in rows for job in (row.job, row.baseline) if job})
        load = os.getloadavg()[0]
        print_table([cells(row) for row in rows])
        print(f"\nLoad average {load:.1f} on {os.cpu_count()} cores.")


if __name__ == "__main__":
    main()
