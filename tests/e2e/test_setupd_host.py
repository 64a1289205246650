"""The installer's host words, run for real inside the stand-in host: check-disks, netup and
net-ask."""

import json

import pytest

from harness.program import BIN

SETUPD = str(BIN / "corvel-setupd")


def setupd(host, *words, **options):
    return host.run([SETUPD, *words], **options)


@pytest.mark.parametrize(
    "exported, fault, code, stream, text",
    [
        ({}, None, 0, "out", ""),
        ({"data": {"id": "7", "vdevs": ["c1t0d0"]}}, None, 0, "out", ""),
        (
            {"zones": {"id": "4242", "vdevs": ["c1t0d0"]}},
            None,
            2,
            "out",
            'its disks hold the ZFS pool "zones" (id 4242). The installer has not changed any '
            "disk. Detach the install media and restart the machine to boot the installed "
            "system. To install over it instead, destroy that pool first: zpool import -N -f "
            "4242 && zpool destroy zones.\n",
        ),
        (
            {},
            {"code": 2, "stderr": "cannot discover pools: permission denied"},
            1,
            "err",
            "corvel-setupd check-disks: /usr/sbin/zpool import failed (exit status 2): cannot "
            "discover pools: permission denied\n",
        ),
    ],
)
def test_check_disks_answers_by_its_exit_status(standin_host, exported, fault, code, stream, text):
    with standin_host.edit() as state:
        state["exported"] = exported
    if fault:
        standin_host.fail("zpool", argv=["import"], **fault)
    run = setupd(standin_host, "check-disks")
    assert run.code == code, run
    assert text in getattr(run, stream), run
    assert [call["argv"] for call in standin_host.calls("zpool")] == [["import"]]


@pytest.mark.parametrize("line", [["check-disks", "now"], ["check-disks", "--state-dir", "/x"]])
def test_check_disks_takes_no_arguments(standin_host, line):
    run = setupd(standin_host, *line)
    assert run.code == 2, run
    assert not standin_host.calls("zpool")


EXAMPLES = BIN.parents[2] / "examples"


@pytest.fixture
def media(standin_host):
    """The answers and facts of both examples, where the install media's start-up would find them."""
    for example in ("single-node", "multi-node"):
        for name in ("answers.json", "facts.json"):
            standin_host.write(f"/root/{example}/{name}", (EXAMPLES / example / name).read_text())
    return standin_host


def netup(host, example, facts=None, answers=None):
    return setupd(
        host,
        "netup",
        "--answers",
        answers or f"/root/{example}/answers.json",
        "--state-dir",
        "/var/tmp/setupd",
        "--facts",
        facts or f"/root/{example}/facts.json",
    )


@pytest.mark.parametrize(
    "example, address, link, gateway, resolvers",
    [
        ("single-node", "192.168.1.10/24", "igc0", "192.168.1.1", ["192.168.1.1", "8.8.4.4"]),
        ("multi-node", "10.64.1.10/24", "igb0", "10.64.1.1", ["198.51.100.53", "198.51.100.54"]),
    ],
)
def test_netup_brings_up_the_static_admin_address_of_the_answers(
    media, example, address, link, gateway, resolvers
):
    run = netup(media, example)
    assert run.code == 0, run
    assert run.out == address.split("/")[0] + "\n" and run.err == ""
    assert ["create-addr", "-t", "-T", "static", "-a", address, f"{link}/admin"] in [
        call["argv"] for call in media.calls("ipadm")
    ]
    assert [call["argv"] for call in media.calls("route")][-1] == ["-n", "add", "default", gateway]
    written = media.path("/etc/resolv.conf").read_text()
    assert written == "".join(f"nameserver {server}\n" for server in resolvers)

    again = netup(media, example)
    assert again.code == 0 and again.out == run.out, again


def test_netup_falls_back_to_dhcp_without_a_static_address(media):
    answers = json.loads((EXAMPLES / "multi-node/answers.json").read_text())
    for node in answers["nodes"]:
        node["match"] = {"server_uuid": "00000000-0000-4000-8000-0000000000ff"}
    media.write("/root/nobody.json", json.dumps(answers))
    run = netup(media, "multi-node", answers="/root/nobody.json")
    assert run.code == 3, run
    assert run.err == "the answers declare no node that matches this machine; using DHCP\n"
    assert run.out == "" and not media.calls("ipadm") and not media.calls("route")


def test_netup_failures_end_with_status_1(media):
    run = netup(media, "single-node", facts="/root/missing.json")
    assert run.code == 1, run
    assert run.err.startswith("cannot work out which admin network to bring up: ")

    media.fail("ipadm", prefix=["create-addr"], stderr="ipadm: cannot create address: busy")
    run = netup(media, "single-node")
    assert run.code == 1, run
    assert run.err.startswith("cannot bring up the admin network: bring up igc0/admin: ")
    assert "busy" in run.err
    assert not media.calls("route") and not media.path("/etc/resolv.conf").exists()


def test_netup_refuses_a_resolver_that_is_not_an_address_before_changing_anything(media):
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    answers["datacenter"]["resolvers"] = ["192.168.1.1\nnameserver 203.0.113.66"]
    media.write("/root/resolvers.json", json.dumps(answers))
    run = netup(media, "single-node", answers="/root/resolvers.json")
    assert run.code == 1, run
    assert "is not an IP address" in run.err
    assert not media.calls("ipadm") and not media.path("/etc/resolv.conf").exists()


# Runs a program on a pseudo-terminal inside the host: waits for each text and then types its line.
PTY_DRIVER = r"""
import json, os, pty, select, sys, time
argv, script = json.loads(sys.argv[1]), json.loads(sys.argv[2])
pid, fd = pty.fork()
if pid == 0:
    os.execv(argv[0], argv)
shown = b""
def read(until):
    global shown
    deadline = time.monotonic() + 30
    while until.encode() not in shown:
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            sys.exit(f"no {until!r} in {shown.decode(errors='replace')!r}")
        try:
            shown += os.read(fd, 4096)
        except OSError:
            sys.exit(f"ended before {until!r}: {shown.decode(errors='replace')!r}")
for expected, line in script:
    read(expected)
    os.write(fd, line.encode() + b"\r")
status = os.waitpid(pid, 0)[1]
try:
    while True:
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        shown += chunk
except OSError:
    pass
sys.stdout.write(shown.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(status))
"""

SYSINFO = {
    "UUID": "5f0c1e52-7a43-4b8e-9d16-2c7b90e4a1d3",
    "MiB of Memory": 65536,
    "Zpool": None,
    "Network Interfaces": {
        "igc0": {"MAC Address": "2:0:5e:0:53:1", "Link Status": "up"},
        "igc1": {"MAC Address": "02:00:5E:00:53:02", "Link Status": "down"},
    },
}


def test_net_ask_at_the_console_brings_up_and_keeps_what_was_typed(standin_host):
    host = standin_host
    host.add_disk("c1t1d0", bus="NVME", size=2000398934016, ssd=True)
    with host.edit() as state:
        state["sysinfo"] = SYSINFO
        state["phys"] = [{"link": "igc0", "speed": 2500}, {"link": "igc1", "state": "down"}]
    argv = [SETUPD, "net-ask", "--state-dir", "/var/tmp/setupd", "--out", "/tmp/address"]
    script = [
        ("Port [1]: ", "3"),
        ("type a number from 1 to 2.", ""),
        ("(like 192.168.1.20/24): ", "192.168.1.20/24"),
        ("Gateway (Enter for none): ", "192.168.1.1"),
        ("DNS servers [192.168.1.1 8.8.4.4]: ", ""),
        ("q to go back to DHCP: ", ""),
    ]
    run = host.run(["/usr/bin/python3", "-c", PTY_DRIVER, json.dumps(argv), json.dumps(script)])
    assert run.code == 0, run
    assert "192.168.1.20/24 on igc0, gateway 192.168.1.1, DNS 192.168.1.1 8.8.4.4" in run.out
    assert host.path("/tmp/address").read_text() == "192.168.1.20\n"
    kept = json.loads(host.path("/var/tmp/setupd/console-network.json").read_text())
    assert kept == {"link": "igc0", "mac": "02:00:5e:00:53:01", "ip": "192.168.1.20",
                    "prefix_len": 24, "gateway": "192.168.1.1",
                    "resolvers": ["192.168.1.1", "8.8.4.4"]}
    assert ["create-addr", "-t", "-T", "static", "-a", "192.168.1.20/24", "igc0/admin"] in [
        call["argv"] for call in host.calls("ipadm")
    ]
    assert host.path("/etc/resolv.conf").read_text() == (
        "nameserver 192.168.1.1\nnameserver 8.8.4.4\n"
    )


def test_net_ask_backs_out_at_the_end_of_its_input(standin_host):
    host = standin_host
    host.add_disk("c1t1d0", bus="NVME", size=2000398934016, ssd=True)
    with host.edit() as state:
        state["sysinfo"] = SYSINFO
        state["phys"] = [{"link": "igc0", "speed": 2500}, {"link": "igc1", "state": "down"}]
    run = setupd(host, "net-ask", "--state-dir", "/var/tmp/setupd", "--out", "/tmp/a", input="1\n")
    assert run.code == 3, run
    assert run.out.endswith("(like 192.168.1.20/24): ")
    assert not host.path("/var/tmp/setupd").exists() and not host.calls("ipadm")


@pytest.mark.parametrize(
    "line",
    [
        ["netup", "--answers", "/a.json"],
        ["netup", "--answers", "/a.json", "--state-dir", "/s", "--facts"],
        ["netup", "--answers=", "--state-dir", "/s"],
        ["netup", "--answers", "/a", "--answers", "/a", "--state-dir", "/s"],
        ["net-ask", "--state-dir", "/s"],
        ["net-ask", "--state_dir", "/s", "--out", "/o"],
        ["--state-dir", "/s", "netup"],
        ["NETUP", "--answers", "/a.json", "--state-dir", "/s"],
    ],
)
def test_host_word_usage_errors_end_with_status_2_before_any_work(standin_host, line):
    run = setupd(standin_host, *line)
    assert run.code == 2, run
    assert not standin_host.calls()


def test_host_word_help_is_headed_by_what_it_does(standin_host):
    run = setupd(standin_host, "netup", "-h").ok()
    assert run.out.startswith("Bring up the static admin network the answers declare")
    assert "--state-dir <DIR>" in run.out and not standin_host.calls()


def test_start_up_tells_of_an_installed_system_on_the_disks(standin_host):
    import time

    host = standin_host
    with host.edit() as state:
        state["exported"] = {"zones": {"id": "4242", "vdevs": ["c1t0d0"]}}
    service = host.spawn([SETUPD, "--listen", "127.0.0.1:0", "--state-dir", "/var/tmp/setupd",
                          "--banner-to", "/tmp/banner", "--corveladm", SETUPD])
    deadline = time.monotonic() + 30
    while not host.path("/tmp/banner").exists():
        assert time.monotonic() < deadline, "no banner"
        time.sleep(0.05)
    run = service.kill()
    assert '\n\nThis machine is already installed: its disks hold the ZFS pool "zones" (id 4242).' in run.out
    assert ["import"] in [call["argv"] for call in host.calls("zpool")]
    assert ["-pv"] in [call["argv"] for call in host.calls("prtconf")]


@pytest.mark.parametrize(
    "named, error",
    [
        ("/opt/none/corveladm", "Error: /opt/none/corveladm is not a program this machine can run (--corveladm)"),
        ("corveladm", "Error: no program corveladm on PATH (/usr/bin:/bin); name it with --corveladm"),
    ],
)
def test_start_up_ends_without_the_program_that_runs_genesis(standin_host, named, error):
    run = setupd(standin_host, "--state-dir", "/var/tmp/setupd", "--corveladm", named,
                 env={"PATH": "/usr/bin:/bin"})
    assert run.code == 1 and run.err.startswith(error), run
    assert not standin_host.calls()
