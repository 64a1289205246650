"""Facts gathered from the machine itself: `setup apply` and `intent propose --gather`, run in the
stand-in host, whose tools describe the machine of the single-node example."""

import json
from pathlib import Path

import pytest

from harness.program import BIN
from standins.admin.intent import commit_intent

EXAMPLES = Path(__file__).parents[2] / "examples"
CORVELADM = str(BIN / "corveladm")

SYSINFO = {
    "UUID": "5f0c1e52-7a43-4b8e-9d16-2c7b90e4a1d3",
    "Manufacturer": "Example Systems",
    "Product": "Mini M4",
    "Serial Number": "M4-20931",
    "Live Image": "20260629T133041Z",
    "CPU Type": "8-core processor",
    "CPU Socket Count": 1,
    "CPU Core Count": 8,
    "CPU Online Count": 16,
    "MiB of Memory": 65536,
    "Zpool": None,
    "Network Interfaces": {
        "igc0": {"MAC Address": "2:0:5e:0:53:1", "Link Status": "up"},
        "igc1": {"MAC Address": "02:00:5E:00:53:02", "Link Status": "down"},
    },
}


@pytest.fixture
def machine(standin_host):
    """A fresh box: two NVMe disks, a USB stick with the installer, no pool yet."""
    host = standin_host
    host.add_disk("c1t1d0", bus="NVME", vendor="NVMe", product="2TB", size=2000398934016, ssd=True,
                  serial="NV2T-0417")
    host.add_disk("c2t1d0", bus="NVME", vendor="NVMe", product="2TB", size=2000398934016, ssd=True,
                  serial="NV2T-0533")
    host.add_disk("c3t0d0", bus="USB", vendor="Stick", size=31914983424, removable=True,
                  fstyp={"p1": "pcfs"}, label="VESPRIXBOOT")
    with host.edit() as state:
        state["sysinfo"] = SYSINFO
        state["phys"] = [{"link": "igc0", "speed": 2500}, {"link": "igc1", "state": "down", "speed": 0}]
    host.write("/root/answers.json", (EXAMPLES / "single-node/answers.json").read_text())
    return host


def corveladm(host, line, **env):
    return host.run([CORVELADM, *line.split()], env={"HOME": "/root", **env})


def test_setup_previews_the_plan_of_the_facts_it_gathered(machine):
    run = corveladm(machine, "setup apply --answers /root/answers.json --dry-run").ok()
    for line in [
        "   server uuid  5f0c1e52-7a43-4b8e-9d16-2c7b90e4a1d3",
        "   machine      Mini M4  serial M4-20931  64 GiB memory",
        "     external  igc0  02:00:5e:00:53:01  2500 Mb/s  [selector]",
        "     mirror   c1t1d0 c2t1d0",
        "answers resolved cleanly (dry run) — no changes made. Control-plane addresses are derived "
        "from admin.infra_range; re-run without --dry-run to apply.",
    ]:
        assert line in run.lines
    assert [call["argv"] for call in machine.calls("fstyp")][-1] == ["-v", "/dev/dsk/c3t0d0p1"]
    assert not machine.calls("quarn")


def test_setup_names_what_it_could_not_gather(machine):
    machine.fail("diskinfo", argv=[], stderr="diskinfo: no disks\n")
    corveladm(machine, "setup apply --answers /root/answers.json --dry-run").fails(
        1, "error (Error): /usr/bin/diskinfo  exited with exit status: 1: diskinfo: no disks?\n"
        "  while: gathering facts from this machine (pass --facts <file> to preview off-node)")


def test_outside_the_host_setup_refuses_to_gather(cli, tmp_path):
    cli.file("answers.json", (EXAMPLES / "single-node/answers.json").read_text())
    cli.sign_out()
    run = cli("setup apply --answers answers.json --dry-run")
    run.fails(1, "gathering facts from this machine (pass --facts <file> to preview off-node)")
    assert run.out == ""


@pytest.fixture
def control_plane(api, machine):
    """The control plane, on the socket that a control-plane zone of this host would hold."""
    commit_intent(api, {"site": "a"}, {"hostname": "founder"})
    return machine.serve_control_plane(api)


def test_intent_propose_resolves_against_the_gathered_facts(machine, control_plane):
    machine.write("/root/new.json", json.dumps({"site": "b"}))
    run = corveladm(machine, "intent propose --answers /root/new.json --gather --yes").ok()
    assert run.lines[0] == "facts: gathered live on this machine"

    sent = control_plane.call("cluster_intent_plan").json
    assert sent["answers"] == {"site": "b"}
    facts = sent["facts"]
    assert list(facts) == sorted(facts)
    assert facts["identity"]["server_uuid"] == SYSINFO["UUID"]
    assert [nic["mac"] for nic in facts["nics"]] == ["02:00:5e:00:53:01", "02:00:5e:00:53:02"]
    usb = facts["disks"][2]
    assert usb["device"] == "c3t0d0" and usb["boot_media"] and usb["removable"]
    assert facts["disks"][0]["serial"] == "NV2T-0417"
    assert "pool" not in facts and "incumbent" not in facts


def test_intent_propose_names_the_gathering_that_failed(machine, control_plane):
    machine.write("/root/new.json", json.dumps({"site": "b"}))
    machine.fail("dladm", argv=["show-phys"], stderr="dladm: no links")
    run = corveladm(machine, "intent propose --answers /root/new.json --gather --yes")
    run.fails(1, "gather facts on this machine (--gather resolves against local hardware; run it on "
              "the founder)", "/usr/sbin/dladm show-phys exited with exit status: 1: dladm: no links")
    assert not control_plane.calls("cluster_intent_plan")


@pytest.mark.parametrize("flags", ["--facts f.json --gather", "--gather --facts f.json"])
def test_a_facts_file_and_gathering_exclude_each_other(cli, api, flags):
    run = cli(f"intent propose --answers new.json {flags}")
    assert run.code == 2 and "--facts" in run.err and "--gather" in run.err
    assert not api.calls()
