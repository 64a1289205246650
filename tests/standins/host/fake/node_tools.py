"""ssh to a compute node. A node is this same host seen at another address: its command runs here,
with CORVEL_FAKE_NODE naming the node, and the zones that a test gave to that node answer only
there."""

import os
import subprocess

from registry import form, tool

tool("ssh", "/usr/bin/ssh")


@form("ssh", "[-o {option}]... {destination} {command}", unlocked=True)
def ssh(call, m):
    node = m.one("destination").rpartition("@")[2]
    ran = subprocess.run(
        ["/bin/sh", "-c", m.one("command")],
        input=call.stdin,
        capture_output=True,
        env={**os.environ, "CORVEL_FAKE_NODE": node},
    )
    call.write(ran.stdout)
    call.err.append(ran.stderr)
    return ran.returncode
