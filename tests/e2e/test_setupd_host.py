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
