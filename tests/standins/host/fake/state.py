"""The fake host's state: one JSON file, read and written whole under an exclusive lock.

Every call of a fake tool holds the lock from its first look to its last write, so calls from many
processes at once see each other's changes in some order, never half of one.
"""

import contextlib
import fcntl
import json
import os
from pathlib import Path

FAKE_DIR = Path(os.environ.get("CORVEL_FAKE_DIR", "/.corvel-fake"))


def empty():
    return {
        "pools": {},
        "datasets": {},
        "zones": {},
        "images": {},
        "vnics": {},
        "aggrs": {},
        "phys": [],
        "addresses": {},
        "routes": [],
        "nictags": {},
        "services": {},
        "disks": {},
        "lofi": {},
        "mounts": {},
        "sysinfo": {},
        "kstat": {},
        "sysctl": {},
        "reservoir": {},
        "bmc": {},
        "quarn": {},
        "zlogin": {},
        "faults": [],
        "next_zone_id": 1,
    }


@contextlib.contextmanager
def locked(directory=None):
    """The state, to read and change; it is written back when the block ends without an error."""
    directory = Path(directory or FAKE_DIR)
    with open(directory / "state.lock", "a+") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        path = directory / "state.json"
        try:
            state = {**empty(), **json.loads(path.read_text())}
        except FileNotFoundError:
            state = empty()
        before = json.dumps(state, sort_keys=True)
        yield state
        # Written in the order of insertion, which is the order of a zone's configuration.
        after = json.dumps(state, indent=1)
        if json.dumps(state, sort_keys=True) != before:
            temporary = path.with_suffix(".tmp")
            temporary.write_text(after)
            _keep_owner(directory, temporary)
            os.replace(temporary, path)


def _keep_owner(directory, path):
    """A test that edits the state from outside, as root, leaves it to the sandbox's own user."""
    if os.geteuid() == 0:
        owner = os.stat(directory)
        os.chown(path, owner.st_uid, owner.st_gid)


def append_line(name, record, directory=None):
    """One JSON line at the end of a log of the fake's folder, written in one piece."""
    line = json.dumps(record, sort_keys=True) + "\n"
    fd = os.open(Path(directory or FAKE_DIR) / name, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, line.encode())
    finally:
        os.close(fd)
