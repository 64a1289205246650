"""The stand-in host that the host tests run in."""

import atexit
import shutil
import tempfile
from pathlib import Path

from ..case import Row
from ..timing import Job

def standin_host(cli, api):
    """The stand-in host that the host tests run in: a start, and one call of a fake tool."""
    enter = Path(__file__).resolve().parents[2] / "tests/standins/host/enter"
    host = Path(tempfile.mkdtemp(prefix="corvel-bench-host-", dir="/tmp"))
    atexit.register(shutil.rmtree, host, ignore_errors=True)
    fresh = Job(cli, [enter, "--", "/bin/true"])
    bare = Job(cli, ["bwrap", "--unshare-all", "--dev-bind", "/", "/", "/bin/true"])
    started = Job(cli, [enter, "--host", host, "--", "/bin/true"])
    call = Job(cli, [enter, "--host", host, "--", "/usr/sbin/zpool", "list", "-H", "-o", "name"])
    assert call.output() == ""
    yield Row("stand-in host: a start in a fresh folder", fresh, "`bwrap` alone", bare)
    yield Row("stand-in host: a start and a fake call", call, "a start", started)


CASES = [standin_host]
