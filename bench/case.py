"""What a case is made of: the rows that it gives, and the helpers that several cases share."""

import subprocess
from dataclasses import dataclass

from .timing import Job, Lengthened

MIB = 1 << 20


@dataclass
class Row:
    work: str
    job: Job
    against: str = ""
    baseline: Job | Lengthened | None = None
    most_ratio: float | None = None
    most_mib: float | None = None
    runs: int = 21


def corveladm(cli, server, *words, env=None):
    return Job(cli, [cli.path, *words], env={"CORVELADM_ENDPOINT": server.url, **(env or {})})


def pattern(size):
    return (bytes(range(256)) * (size // 256 + 1))[:size]


def fails(job):
    """Whether the job's command fails, with the standard error that says why."""
    try:
        job.output()
    except subprocess.CalledProcessError:
        return True
    return False
