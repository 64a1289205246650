"""The installer's preflight, run for real inside the stand-in host against a DNS server and a time
server on its loopback: its checks, their statuses and texts, and whether they block."""

import json
import time

import pytest

from harness.program import BIN
from standins.dnsedge import NameServer
from test_setupd_install import client, wait_for
from test_storage_phase import EXAMPLES, STATE, machine

SETUPD = str(BIN / "corvel-setupd")

# Answers DNS questions on port 53 without an error, and tells the time on port 123 as a clock
# OFFSET seconds behind this one: SERVERS OFFSET [ADDRESS], on 127.0.0.1 unless it is given.
SERVERS = r"""
import socket, struct, sys, threading, time
offset = float(sys.argv[1])
address = sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1"
def dns():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, 53))
    while True:
        query, peer = s.recvfrom(1500)
        s.sendto(query[:2] + b"\x81\x80" + query[4:6] + b"\x00\x00\x00\x00\x00\x00" + query[12:], peer)
def ntp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, 123))
    while True:
        request, peer = s.recvfrom(1500)
        now = time.time() - offset + 2208988800
        reply = bytes([0x24, 2]) + bytes(22) + request[40:48] + bytes(8)
        reply += struct.pack(">II", int(now), int((now % 1) * 2**32))
        s.sendto(reply, peer)
threading.Thread(target=dns, daemon=True).start()
ntp()
"""


def preflight(host, answers):
    service = host.spawn([SETUPD, "--listen", "127.0.0.1:8443", "--state-dir", STATE, "--facts",
                          "/root/media/facts.json", "--corveladm", "/root/corveladm",
                          "--banner-to", "/tmp/banner"])
    wait_for("/tmp/banner", host)
    started = time.monotonic()
    reply = client(host, 8443, ("pair", "/tmp/banner"),
                   ("POST", "/v1/preflight", {"answers": answers}))["preflight"]
    elapsed = time.monotonic() - started
    service.kill()
    return {check["id"]: (check["status"], check["detail"]) for check in reply["checks"]}, \
        [check["id"] for check in reply["checks"]], reply["blocked"], elapsed


@pytest.fixture
def lan(standin_host):
    host = machine(standin_host, "single-node")
    host.run("chmod 755 /root/corveladm").ok()
    with host.edit() as state:
        state["addresses"] = {"igc0/v4": {"cidr": "192.168.1.10/24", "type": "dhcp"}}
        state["answering"] = ["192.168.1.11"]
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    return host, answers


def test_preflight_tells_pass_warn_fail_and_info_where_they_belong(lan):
    host, answers = lan
    answers["datacenter"]["resolvers"] = ["127.0.0.1", "127.0.0.2"]
    answers["datacenter"]["ntp"] = ["127.0.0.1"]
    servers = host.spawn(["/usr/bin/python3", "-c", SERVERS, "3600"])
    checks, order, blocked, _ = preflight(host, answers)
    servers.kill()
    assert order == ["machine-address", "console-address", "gateway", "dns", "time", "images"]
    assert checks["machine-address"] == ("pass", "This machine has 192.168.1.10 now.")
    assert checks["console-address"] == (
        "fail", "Something already answers at 192.168.1.11. Choose an address nothing else uses.")
    assert checks["gateway"][0] == "warn" and checks["gateway"][1].startswith(
        "192.168.1.1 did not answer a ping.")
    assert checks["dns"] == ("warn", "127.0.0.2 did not answer; the other did.")
    assert checks["time"] == ("warn", "127.0.0.1 answered. This machine's clock is 1 hours ahead "
                                      "of it. The install sets the clock from 127.0.0.1 before it "
                                      "starts.")
    assert checks["images"][0] == "info"
    assert blocked
    # The address checks and the gateway check run side by side.
    assert sorted(call["argv"] for call in host.calls("ping")) == [["192.168.1.1", "2"],
                                                                  ["192.168.1.11", "2"]]


def test_preflight_fails_when_no_resolver_answers_and_costs_no_wait_for_refusing_ones(lan):
    host, answers = lan
    answers["datacenter"]["resolvers"] = ["127.0.0.2", "127.0.0.3"]
    answers["datacenter"]["ntp"] = ["time.example", "127.0.0.4"]
    checks, _, blocked, elapsed = preflight(host, answers)
    assert checks["dns"] == ("fail", "127.0.0.2 and 127.0.0.3 did not answer, and the install "
                                     "downloads the control plane by name.")
    assert checks["time"][0] == "warn"
    assert checks["time"][1].startswith("time.example and 127.0.0.4 did not answer, so this "
                                        "machine's clock is not checked.")
    assert blocked and elapsed < 5


def test_a_name_server_that_answers_counts_and_one_that_refuses_does_not(lan):
    # Debian's nsd: one serves the root zone that the check asks about; the other serves only a
    # zone of its own, and refuses the question as a real server does.
    host, answers = lan
    NameServer(host, "10.53.1.1", {".": ["@ NS a.root-servers.net."]})
    NameServer(host, "10.53.1.2", {"dc.example": ["@ NS ns1", "ns1 A {self}"]})
    answers["datacenter"]["resolvers"] = ["10.53.1.1", "10.53.1.2"]
    checks, _, _, elapsed = preflight(host, answers)
    assert checks["dns"] == ("warn", "10.53.1.2 did not answer; the other did.")
    assert elapsed < 5, "a refusal ends the lookup at once"


def test_the_console_lease_is_asked_for_on_a_probe_and_handed_back(standin_host):
    host = machine(standin_host, "single-node")
    host.run("chmod 755 /root/corveladm").ok()
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    del answers["datacenter"]["lan"]
    with host.edit() as state:
        state["phys"] = [{"link": "igc0", "speed": 2500}, {"link": "igc1", "state": "down"}]
        state["dhcp_offers"] = ["192.168.1.77/24"]
    checks, order, _, _ = preflight(host, answers)
    assert order[0] == "console-lease"
    assert checks["console-lease"] == (
        "pass", "DHCP leased a second address (192.168.1.77), which was handed back. The console "
                "asks for one the same way.")
    assert [" ".join(call["argv"]) for call in host.calls("dladm")][-2:] == [
        "create-vnic -t -l igc0 setupchk0", "delete-vnic -t setupchk0"]
    assert not host.state()["vnics"] and "setupchk0/chk" not in host.state()["addresses"]


@pytest.mark.parametrize(
    "possible, status, detail",
    [
        ("1500", "fail", "port igc0 carries frames of at most 1500 bytes, and network external needs "
                         "9000. The host would restart with no network. Lower the MTU, or use a port "
                         "that takes larger frames."),
        ("1500-9216", "pass", "Each port takes the largest MTU its networks declare."),
    ],
)
def test_the_ports_must_carry_the_frames_their_networks_declare(lan, possible, status, detail):
    host, answers = lan
    answers["datacenter"]["networks"]["external"]["mtu"] = 9000
    with host.edit() as state:
        state["phys"] = [{"link": "igc0", "mtu_possible": possible}, {"link": "igc1"}]
    checks, order, blocked, _ = preflight(host, answers)
    assert checks["port-mtu"] == (status, detail)
    assert order[-2:] == ["port-mtu", "images"]
