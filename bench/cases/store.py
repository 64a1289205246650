"""The in-memory store: the cost of one operation alone and under eight threads, of a page, and
of a claim.

Each uncontended row's time, less that of building the store, over the count, is one operation's
cost: under 1 µs for a read or a write alone, and under 1 ms for a page of 100 from the middle of
100,000 ids. Under eight threads the store is held against the same state behind a `std::mutex`,
which lets a thread take the lock again ahead of those that wait: the store serves them in the
order they asked, and its target is at most three times the mutex's time.
"""

from harness.program import BIN

from ..case import Row
from ..timing import Job

MILLION = 1_000_000


def _job(cli, what, *words, printed):
    job = Job(cli, [BIN / "bench-store", what, *words])
    assert job.output() == printed, job.output()
    return job


def _row(cli, work, what, *words, printed, runs=7):
    job = _job(cli, what, *words, printed=printed)
    setup = Job(cli, [BIN / "bench-store", what, *words, "--setup-only"])
    return Row(work, job, "building the store", setup, runs=runs)


def store_uncontended(cli, api):
    yield _row(cli, "a million uncontended reads", "read", MILLION, printed=f"{MILLION} reads\n")
    yield _row(cli, "a million uncontended writes", "write", MILLION, printed=f"{MILLION} writes\n")


def store_contended(cli, api):
    count = MILLION // 8
    printed = f"{MILLION} operations on 8 threads\n"
    yield Row(
        "a million operations on eight threads, one write in eight",
        _job(cli, "mixed", count, printed=printed),
        "the same behind a `std::mutex`",
        _job(cli, "mixed-mutex", count, printed=printed),
        most_ratio=3,
        runs=11,
    )


def store_page(cli, api):
    yield _row(cli, "a thousand pages of 100 from the middle of 100,000 ids", "page", 1000,
               printed="100000 zones listed\n")


def store_claim(cli, api):
    for jobs, claims in [(1_000, 1_000), (10_000, 100), (100_000, 10)]:
        yield _row(cli, f"{claims:,} claims among {jobs:,} pending jobs", "claim", claims, jobs,
                   printed=f"{claims} of {jobs} jobs claimed\n")


CASES = [store_uncontended, store_contended, store_page, store_claim]
