"""The metrics ring store and the metering summary's validation."""

from harness.program import BIN

from ..case import Row
from ..timing import Job

def ring_inserts(cli, api):
    count = 1_000_000
    job = Job(cli, [BIN / "bench-metering", "insert", count])
    assert job.output() == "2000 samples\n"
    setup = Job(cli, [BIN / "bench-metering", "insert", count, "--setup-only"])
    yield Row("a million inserts into the ring store", job, "making the samples", setup, runs=7)


def summary_validation(cli, api):
    runs = 10_000
    job = Job(cli, [BIN / "bench-metering", "validate", runs])
    # Every rule runs; the last, the size of the body, refuses so many runs.
    assert job.output().startswith(f"{runs} runs: summary body is ")
    setup = Job(cli, [BIN / "bench-metering", "validate", runs, "--setup-only"])
    yield Row("validating a summary of 10,000 runs", job, "building and sealing it", setup, runs=7)


CASES = [ring_inserts, summary_validation]
