"""The in-memory store: the cost of one operation alone and under threads, of a page, and of a
claim.

Each uncontended row's time, less that of building the store, over the count, is one operation's
cost: under 1 µs for a read or a write alone, and under 1 ms for a page of 100 from the middle of
100,000 ids.

Under threads the store is held against the same state behind a `std::mutex`, which lets a thread
take the lock again ahead of those that wait, while the store serves them in the order they asked.
The store's figure is the job rows: its real bodies, each thread queueing jobs by
`enqueue_job_with_id` and reading each back by `get_job`, against the same bodies on the same state
behind the mutex, at most three times its time on eight threads, and at most ten times on twice as
many threads as the machine has cores, where a waiter must not spin while the holder waits for a
core. The row of near-empty bodies beside them is the lock's own cost and no more: a body of a few
nanoseconds ends before a sleeping waiter can be woken, so it times the hand-off alone, which an
ordered lock pays and a mutex that barges does not. It has no target.
"""

import os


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
        "the lock alone: a million near-empty operations on eight threads, one write in eight",
        _job(cli, "mixed", count, printed=printed),
        "the same behind a `std::mutex`",
        _job(cli, "mixed-mutex", count, printed=printed),
        runs=11,
    )


def store_jobs(cli, api):
    pairs = 100_000
    for threads, most in [(8, 3), (2 * os.cpu_count(), 10)]:
        count = pairs // threads
        printed = f"{count * threads} jobs queued and read on {threads} threads\n"
        yield Row(
            f"the store: {count * threads:,} jobs queued and read back on {threads} threads",
            _job(cli, "jobs", count, threads, printed=printed),
            "the same bodies behind a `std::mutex`",
            _job(cli, "jobs-mutex", count, threads, printed=printed),
            most_ratio=most,
            runs=11,
        )


def store_page(cli, api):
    yield _row(cli, "a thousand pages of 100 from the middle of 100,000 ids", "page", 1000,
               printed="100000 zones listed\n")


def store_claim(cli, api):
    for jobs, claims in [(1_000, 1_000), (10_000, 100), (100_000, 10)]:
        yield _row(cli, f"{claims:,} claims among {jobs:,} pending jobs", "claim", claims, jobs,
                   printed=f"{claims} of {jobs} jobs claimed\n")


CASES = [store_uncontended, store_jobs, store_contended, store_page, store_claim]
