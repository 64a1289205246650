"""config.json is whole, at whichever system call of a save the program is killed."""

import collections
import json
import signal
import subprocess

import pytest
from harness.processes import PATIENCE

from .scene import PASSWORD

# A kill between two of these leaves the disk as a kill at the second does.
FILE_CALLS = "/^(open|creat|p?write|rename|unlink|link|f?chmod|f?truncate|f(data)?sync|flock|close)"


def traced(cli, line, *options):
    """Gives the exit code, and the calls of the main thread."""
    log = cli.home / "trace"
    argv = ["strace", "-yo", log, "-e", f"trace={FILE_CALLS}", *options, cli.path, *line.split()]
    env = {name: str(value) for name, value in cli.env.items() if value is not None}
    env["LSAN_OPTIONS"] = "detect_leaks=0"  # the leak check needs to trace the program itself

    ended = subprocess.run(
        argv, env=env, input=PASSWORD.encode(), capture_output=True, timeout=PATIENCE, check=False
    )
    return ended.returncode, log.read_text().splitlines()


def moments(calls, folder):
    """Each call that touches the folder, as its name and how often that name has occurred."""
    seen = collections.Counter()
    for call in calls:
        name = call.partition("(")[0]
        seen[name] += 1
        if str(folder) in call:
            yield name, seen[name]


@pytest.mark.parametrize("line", ["login --endpoint {} --username operator --password-stdin", "silo list"])
def test_the_file_is_the_old_or_the_new_one(cli, api, line):
    def start_over():
        cli.sign_in(access_seconds=-1)  # so that even a listing saves, after its refresh
        cli.scope(silo=silo)
        return cli.config_path.read_text()

    line = line.format(api.url)
    silo = api.add("Silo")
    start_over()
    code, calls = traced(cli, line)
    assert code == 0
    saved = cli.config

    survivors = set()
    for name, count in moments(calls, cli.config_path.parent):
        before = start_over()
        code, _ = traced(cli, line, "-e", f"inject={name}:signal=KILL:when={count}")
        assert code in (0, -signal.SIGKILL)

        after = cli.config_path.read_text()
        assert after == before or json.loads(after).keys() == saved.keys(), f"at {name} {count}"
        assert cli.config_path.stat().st_mode & 0o777 == 0o600
        if code:
            survivors.add("old" if after == before else "new")

    assert survivors == {"old", "new"}
    start_over()
    cli(line, stdin=PASSWORD).ok()  # nothing that the killed ones left is in the way
