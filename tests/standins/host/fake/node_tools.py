"""ssh to a compute node. A node is this same host seen at another address: its command runs here,
with CORVEL_FAKE_NODE naming the node, and the zones that a test gave to that node answer only
there. The state counts the sessions open at once, and the most there ever were, under "ssh"."""

import os
import subprocess

import state
from registry import form, tool

tool("ssh", "/usr/bin/ssh")


def _sessions(change):
    with state.locked() as st:
        sessions = st.setdefault("ssh", {"open": 0, "peak": 0})
        sessions["open"] += change
        sessions["peak"] = max(sessions["peak"], sessions["open"])


@form("ssh", "[-o {option}]... {destination} {command}", unlocked=True)
def ssh(call, m):
    node = m.one("destination").rpartition("@")[2]
    _sessions(+1)
    try:
        # The node's outputs are ours, as ssh streams them: the caller alone decides how much of
        # them it keeps, and when it has heard enough.
        ran = subprocess.run(
            ["/bin/sh", "-c", m.one("command")],
            input=call.stdin,
            env={**os.environ, "CORVEL_FAKE_NODE": node},
        )
    finally:
        _sessions(-1)
    return ran.returncode
