"""The installer killed mid-install and started again, inside the stand-in host: what its children
were given, and what the new process finds."""

import json
import time

import pytest

from test_setupd_install import (CHILD, EXAMPLES, SETUPD, STATE, approving, client, pooled, serve,
                                 wait_for)
from test_storage_phase import machine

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


RESTARTED = "The installer started again; the lines above are from its run before."
HALF_MADE = ('The ZFS pool "zones" on disks c1t1d0, c2t1d0 is imported, but the install that made '
             'it stopped before it finished: {}, so the machine cannot boot from it. The installer '
             'has not changed any disk. Destroy that pool and install again: zpool destroy zones.')
INSTALLED = ('This machine is already installed: the ZFS pool "zones" on disks c1t1d0, c2t1d0 is '
             'imported. The installer has not changed any disk. Detach the install media and '
             'restart the machine to boot the installed system. To install over it instead, '
             'destroy that pool first (zpool destroy zones).')
NO_MARK = HALF_MADE.format('"zones" has no system-pool mark')
NO_BOOT_FS = HALF_MADE.format('"zones" has no finished boot file system')


@pytest.mark.parametrize(
    "tool, argv, refusal",
    [
        ("zpool", ["create"], None),
        ("zfs", ["create", "-o", "mountpoint=legacy", "zones/usbkey"], NO_MARK),
        ("mount", ["-F", "zfs", "zones/usbkey"], NO_MARK),
        ("zfs", ["create", "-o", "encryption=off", "zones/boot"], NO_BOOT_FS),
        ("installboot", [], NO_BOOT_FS),
        ("mount", ["-F", "zfs", "zones/opt"], INSTALLED),
    ],
    ids=["no-pool", "datasets", "node-config", "boot-fs", "boot-blocks", "after-boot"],
)
def test_a_restart_after_a_kill_in_the_storage_phase_says_what_the_pool_is(
        standin_host, tool, argv, refusal):
    host = machine(standin_host, "single-node")
    host.write("/root/corveladm", CHILD)
    host.run("chmod 755 /root/corveladm").ok()
    # Booted from the install media: the running system has no system pool of its own.
    with host.edit() as state:
        state["sysinfo"]["Zpool"] = None
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    host.fail(tool, prefix=argv, kill_caller=True)
    killed = serve(host)
    client(host, 8443, *approving(answers))
    assert killed.wait(60).code in (-9, 137)

    # The review of a start that looks at the disks itself.
    host.path("/tmp/banner").unlink()
    looking = host.spawn([SETUPD, "--listen", "127.0.0.1:8443", "--state-dir", STATE,
                          "--corveladm", "/root/corveladm", "--banner-to", "/tmp/banner"])
    wait_for("/tmp/banner", host)
    review = client(host, 8443, ("pair", "/tmp/banner"), ("POST", "/v1/plan", {"answers": answers}),
                    ("GET", "/v1/apply/events", None))
    out = looking.kill().out
    assert review["events"]["events"][-1]["line"] == RESTARTED
    refused = [finding["message"] for finding in review["plan"]["findings"]
               if finding["code"] == "installer/already-installed"]
    assert refused == ([refusal] if refusal else []), refused
    assert (f"\n{refusal}\n" in out) == bool(refusal), out

    # The storage phase of a new approval refuses with the same text.
    host.path("/tmp/banner").unlink()
    service = serve(host)
    done = client(host, 8443, *approving(answers), ("wait", ["failed", "rebooting"]))
    lines = [event["line"] for event in done["events"]["events"]]
    if refusal:
        assert f"error: {refusal}" in "\n".join(lines), lines[-4:]
    else:
        assert done["events"]["state"] == "rebooting", lines[-4:]
    service.kill()



# A genesis that prints nothing: it notes its start, its daemon and its end in a file of its own.
SILENT_GENESIS = """#!/bin/sh
echo "start $$" >> /root/geneses
sleep 600 >/dev/null 2>&1 &
echo "daemon $!" >> /root/geneses
sleep "$(cat /root/genesis-takes)"
echo "end $$" >> /root/geneses
"""


def test_a_resume_ends_the_genesis_that_the_killed_service_left_before_it_runs_its_own(
        standin_host):
    host = pooled(standin_host, SILENT_GENESIS)
    host.write("/root/genesis-takes", "3")
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    first = serve(host)
    client(host, 8443, *approving(answers))
    wait_for("/root/geneses", host)
    while "daemon" not in host.path("/root/geneses").read_text():
        time.sleep(0.05)
    first.kill()
    killed = time.monotonic()

    host.write("/root/genesis-takes", "0.5")
    host.path("/tmp/banner").unlink()
    second = serve(host, "--resume")
    done = client(host, 8443, ("pair", "/tmp/banner"), ("wait", ["complete", "failed"]))
    assert done["events"]["state"] == "complete", done["events"]["events"][-3:]
    # Left alone, the earlier genesis would have ended by now, in the middle of the later one.
    time.sleep(max(0, killed + 3.5 - time.monotonic()))
    lines = host.path("/root/geneses").read_text().splitlines()
    earlier, daemon, later = lines[0].split()[1], lines[1].split()[1], lines[2].split()[1]
    assert lines == [f"start {earlier}", f"daemon {daemon}", f"start {later}", lines[3],
                     f"end {later}"], lines
    assert host.run(["kill", "-0", daemon]).code != 0, "the earlier genesis's daemon went with it"
    assert not host.path(f"{STATE}/genesis-group").exists()
    second.kill()
