"""The installer killed mid-install and started again, inside the stand-in host: what its children
were given, and what the new process finds."""

import json
import time

from test_setupd_install import EXAMPLES, SETUPD, STATE, approving, client, pooled, serve, wait_for

# A genesis that notes what it was given, starts a daemon and then stays quiet.
QUIET_GENESIS = """#!/bin/sh
for fd in /proc/$$/fd/*; do readlink "$fd"; done > /root/genesis-fds.tmp
mv /root/genesis-fds.tmp /root/genesis-fds
sleep 600 &
echo "setup $*"
sleep 600
"""


def test_a_resume_after_a_kill_during_genesis_listens_at_once(standin_host):
    host = pooled(standin_host, QUIET_GENESIS)
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    first = serve(host)
    client(host, 8443, *approving(answers))
    wait_for("/root/genesis-fds", host)
    held = host.path("/root/genesis-fds").read_text().split()
    assert not [target for target in held if target.startswith("socket:")], held
    first.kill()

    # Genesis and its daemon outlive the service; the new one must get the port all the same.
    host.path("/tmp/banner").unlink()
    second = serve(host, "--resume")
    status = client(host, 8443, ("GET", "/v1/status", None))["status"]
    assert status["state"] == "applying", status
    second.kill()
