"""What the sandbox refuses, and that hosts side by side share nothing."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading

import pytest

from harness.program import BIN

from . import StandinHost, launcher
from .forms import check

ENTER = [sys.executable, str(launcher.HERE / "enter")]

REFUSED = [
    ("touch /usr/bin/x", 1, "Read-only file system"),
    ("touch /x", 1, "Read-only file system"),
    (["touch", launcher.REPO / "tests/x"], 1, "Read-only file system"),
    (["touch", launcher.REPO / "services/corvel-setupd/web/x"], 1, "Read-only file system"),
    *((f"touch /etc/{name}/x", 1, "Read-only file system") for name in launcher.ETC_READ_ONLY),
    ("mknod /tmp/null c 1 3", 1, "Operation not permitted"),
    ("date -s 2020-01-01", 1, "cannot set date"),
]


def test_the_sandbox_changes_nothing_outside_its_folder(standin_host):
    check(standin_host, REFUSED)
    # The machine's own /var/tmp is not the sandbox's, so nothing made there is seen inside.
    with tempfile.TemporaryDirectory(prefix="corvel-outside-", dir="/var/tmp") as outside:
        check(standin_host, [(f"ls {outside}", 2, "No such file or directory")])
    uid_map = standin_host.run("cat /proc/self/uid_map").out.split()
    assert uid_map[0] == "0" and uid_map[2] == "1"
    assert uid_map[1] == str(launcher.NOBODY if os.geteuid() == 0 else os.geteuid())
    check(
        standin_host, [("touch /zones/x /bpool/x /opt/x /var/x /etc/x /root/x /usbkey/x /mnt/x /tmp/x", 0)]
    )
    standin_host.add_address("10.99.0.5/32")
    check(standin_host, [("ip -br addr show dev lo", 0, "10.99.0.5/32")])
    assert all(standin_host.path(f"/{name}/x").exists() for name in launcher.ROOT_FOLDERS)


def test_the_host_has_no_network_no_sys_and_none_of_this_machines_disks(standin_host):
    outside = "import socket; socket.create_connection(('192.0.2.1', 80), timeout=5)"
    check(standin_host, [
        (["python3", "-c", outside], 1, "Network is unreachable"),
        ("ls /sys", 2, "No such file or directory"),
    ])
    disks = [name for name in os.listdir("/sys/block") if not name.startswith(("loop", "ram"))]
    assert disks
    listed = standin_host.run("ls /dev").ok().lines
    assert not set(disks) & set(listed), listed
    assert {"dsk", "rdsk", "zvol", "null"} <= set(listed)


EXAMPLE = launcher.REPO / "examples/single-node"
HOST_WORDS = [
    ["corvel-setupd", "check-disks"],
    ["corvel-setupd", "netup", "--answers", f"{EXAMPLE}/answers.json", "--state-dir", "/tmp/s",
     "--facts", f"{EXAMPLE}/facts.json"],
    ["corvel-setupd", "net-ask", "--state-dir", "/tmp/s", "--out", "/tmp/a"],
    ["storage-phase", "--answers", f"{EXAMPLE}/answers.json", "--facts", f"{EXAMPLE}/facts.json",
     "--state-dir", "/tmp/s", "--root-hash", "x", "--executable", "/bin/true", "--corveladm",
     "/bin/true"],
]


@pytest.mark.parametrize("words", HOST_WORDS, ids=lambda words: words[1] if
                         words[0] == "corvel-setupd" else words[0])
def test_the_installers_host_words_refuse_outside_before_any_child_starts(tmp_path, words):
    """On this machine the tools they would run (reboot, mount, route...) are real: the gate must
    refuse before the first one starts. The run is kept without capabilities, network or a
    writable root all the same, and every program that starts is traced. The program and the
    example are shown again over the empty /tmp, for a checkout that lies under it."""
    trace = tmp_path / "trace"
    run = subprocess.run(
        ["strace", "-f", "-qq", "-e", "trace=execve", "-o", str(trace),
         "bwrap", "--unshare-all", "--cap-drop", "ALL", "--die-with-parent", "--ro-bind", "/", "/",
         "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
         *(word for folder in (BIN, EXAMPLE) for word in ("--ro-bind", folder, folder)),
         str(BIN / words[0]), *words[1:]],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60,
    )
    assert run.returncode == 1 and "refusing host work" in run.stderr, run
    started = [line.split('"')[1] for line in trace.read_text().splitlines() if "execve(" in line]
    assert started == ["/usr/bin/bwrap", str(BIN / words[0])], started


def test_unknown_argv_is_refused_and_the_fake_runs_nowhere_else(tmp_path):
    refused = subprocess.run(
        [*ENTER, "--", "/usr/sbin/zfs", "frob"], capture_output=True, text=True
    )
    assert refused.returncode == 97
    assert refused.stderr == "corvel-fake: refusing unknown argv: zfs frob\n"

    outside = tmp_path / "zfs"
    outside.symlink_to(launcher.FAKE / "corvel-fake")
    run = subprocess.run([str(outside), "list"], capture_output=True, text=True)
    assert run.returncode == 96 and "refusing to run outside the stand-in host" in run.stderr


def test_a_host_folder_is_kept_until_it_is_asked_fresh():
    folder = launcher.temporary_host()
    try:
        keep = [*ENTER, "--host", str(folder), "--env", "WORD=kept"]
        run = subprocess.run([*keep, "--", "/bin/sh", "-c", 'echo "$WORD" > /zones/x'])
        assert run.returncode == 0 and (folder / "root/zones/x").read_text() == "kept\n"
        subprocess.run([*keep, "--", "/bin/true"], check=True)
        assert (folder / "root/zones/x").exists()
        subprocess.run([*keep, "--fresh", "--", "/bin/true"], check=True)
        assert not (folder / "root/zones/x").exists()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    bad = subprocess.run([*ENTER, "--frob", "--", "/bin/true"], capture_output=True, text=True)
    assert bad.returncode == 1 and "unknown option --frob" in bad.stderr


def test_sixteen_hosts_side_by_side_share_nothing():
    hosts = [None] * 16

    def start(index):
        hosts[index] = StandinHost()
        hosts[index].add_disk("c1t0d0")
        hosts[index].run("zpool create -f zones c1t0d0").ok()
        hosts[index].run(f"zfs create zones/host{index}").ok()

    threads = [threading.Thread(target=start, args=(i,)) for i in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    try:
        for index, host in enumerate(hosts):
            listed = host.run(
                "zfs list -H -p -o name,used,avail,refer,type,mountpoint -t filesystem"
            )
            assert [line.split("\t")[0] for line in listed.lines] == ["zones", f"zones/host{index}"]
            assert host.run("ip -br addr").out.count("lo") == 1
    finally:
        for host in hosts:
            if host:
                host.close()
