"""The in-memory store: the cost of one operation alone and under eight threads, and of a page.

Each row's time, less that of building the store, over the count, is one operation's cost: under
1 µs for a read or a write alone, and under 1 ms for a page of 100 from the middle of 100,000 ids.
"""

from harness.program import BIN

from ..case import Row
from ..timing import Job

MILLION = 1_000_000


def _row(cli, work, what, count, printed, runs=7):
    job = Job(cli, [BIN / "bench-store", what, count])
    assert job.output() == printed, job.output()
    setup = Job(cli, [BIN / "bench-store", what, count, "--setup-only"])
    return Row(work, job, "building the store", setup, runs=runs)


def store_uncontended(cli, api):
    yield _row(cli, "a million uncontended reads", "read", MILLION, f"{MILLION} reads\n")
    yield _row(cli, "a million uncontended writes", "write", MILLION, f"{MILLION} writes\n")


def store_contended(cli, api):
    count = 100_000 // 8
    yield _row(cli, "100,000 operations on eight threads, one write in eight", "mixed", count,
               f"{count * 8} operations on 8 threads\n")


def store_page(cli, api):
    yield _row(cli, "a thousand pages of 100 from the middle of 100,000 ids", "page", 1000,
               "100000 zones listed\n")


CASES = [store_uncontended, store_contended, store_page]
