"""Runs that a hostile server must not hold for long, nor make large."""

import re

MOST_KIB = 256 << 10


def bounded(cli, line, timeout, slack=1.5):
    """Runs `corveladm --timeout TIMEOUT LINE` under /usr/bin/time, and asserts that it ended
    within the time-out and a little, and under 256 MiB at its peak."""
    __tracebackhide__ = True
    run = cli.shell(f"exec /usr/bin/time -f 'peak-kib=%M' corveladm --timeout {timeout} {line}")
    peak = re.search(r"peak-kib=(\d+)\n?$", run.err)
    assert peak, run
    assert run.seconds < timeout + slack, run
    assert int(peak[1]) < MOST_KIB, run
    run.err = run.err[: peak.start()]
    return run
