"""`update` over the whole fleet, on the headnode of the stand-in host: the channel served inside,
the control-plane zone snapshotted and reprovisioned, twenty compute nodes behind the fake ssh, the
boot service's mirror, the program's own swap and re-execution, and the compatibility gate."""

import json
import re
import shlex
import subprocess

import pytest

from harness.program import BIN
from standins import timestamp
from standins.admin.settings import add_setting
from standins.channel_host import TARGET, tarball

CORVELADM = str(BIN / "corveladm")
PROBE = str(BIN / "zone-engine-probe")
PORT = 8766
CHANNEL = f"http://127.0.0.1:{PORT}/channels/edge.json"
REVISION = "20260701"
OLD = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
NEW = "7d3e1f20-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
CONTROL_PLANE = "5b1e3a0c-7f2d-4c55-9a7e-000000000001"
INSTALLED = "/opt/corvel/bin/corveladm"
NODES = 20

# Each node's refresh marks that it ran, so that the control plane reports the target after it.
REFRESH = """#!/bin/sh
sleep 0.2
case $CORVEL_FAKE_NODE in
  10.0.1.7) echo 'disk full' >&2; exit 3 ;;
esac
touch /var/tmp/refreshed/$CORVEL_FAKE_NODE
echo "corvelagent 2026.06 from $1"
"""


def node_ip(n):
    return f"10.0.1.{n}"


def this_api_version():
    printed = subprocess.run([CORVELADM, "api-version"], capture_output=True, text=True, check=True)
    return json.loads(printed.stdout)["admin"]


def candidate(admin):
    """A newer build that carries the update on in this build's program."""
    return f"""#!/bin/sh
[ "$1" = api-version ] && exec echo '{{"admin":"{admin}"}}'
exec {shlex.quote(CORVELADM)} "$@"
"""


class Fleet:
    """The headnode, its control plane, the channel it follows and the nodes behind it."""

    def __init__(self, host, channel_host, api):
        self.host, self.channel, self.api = host, channel_host, api
        channel_host.url = f"http://127.0.0.1:{PORT}"
        self.servers = []

    def publish(self, cli=None, fleet_api=None, node_api=None):
        image = {"stamp": "20260622", "uuid": NEW, "data_format_version": 1,
                 "data_format_min_read": 1,
                 "manifest_url": self.channel.artifact(
                     "platform.json", json.dumps({"uuid": NEW, "name": "corvel-platform"}).encode()
                 )["url"],
                 **{k: v for k, v in self.channel.artifact(
                     "platform.zfs.gz", tarball({"root/etc/motd": "new\n"})).items() if k != "url"}}
        image["content_url"] = f"{self.channel.url}/artifacts/platform.zfs.gz"
        agent = {"stamp": "2026.06", **self.channel.artifact("corvelagent.tar.gz", tarball({}))}
        runtime = {"stamp": "rt-7", **self.channel.artifact("runtime.tar.gz", tarball({}))}
        if fleet_api:
            image["fleet_api"] = {"serves": fleet_api, "speaks": []}
            agent["fleet_api"] = {"serves": [], "speaks": node_api or fleet_api}
        members = {"images": {"corvel-platform": image},
                   "agents": {"corvelagent": agent, "sandbox-runtime": runtime}}
        if cli:
            members["corveladm"] = {TARGET: self.channel.cli_build("2026.07", cli)}
        self.channel.publish("edge", revision=REVISION, **members)
        for path in self.channel.root.rglob("*"):
            if path.is_file():
                self.host.write(f"/var/tmp/channel/{path.relative_to(self.channel.root)}",
                                path.read_bytes())
        self.host.write("/var/tmp/mirror/channel.json",
                        (self.channel.root / "channels/edge.json").read_bytes())
        self.servers = [self.host.serve("/var/tmp/channel", PORT, "/channels/edge.json"),
                        self.host.serve("/var/tmp/mirror", 80, "/channel.json")]

    def start(self):
        host, api = self.host, self.api
        host.run("zpool create -f zones c1t0d0").ok()
        host.run(f"zfs create zones/{OLD}").ok()
        host.run(f"zfs snapshot zones/{OLD}@final").ok()
        host.run("zfs create zones/cores").ok()
        host.run("mkdir -p /var/run /var/tmp/refreshed /opt/corvel/bin").ok()
        with host.edit() as state:
            state["nictags"]["corvel0"] = {"local": True}
        zone = {"brand": "morlek-minimal", "uuid": CONTROL_PLANE, "image_uuid": OLD,
                "alias": "corvel-corveld", "quota": 5, "customer_metadata": {},
                "delegate_dataset": True,
                "nics": [{"nic_tag": "corvel0", "ip": "192.168.250.20", "netmask": "255.255.255.0",
                          "primary": True}]}
        host.guest(CONTROL_PLANE, "provisioned")
        host.run([PROBE, "create"], input=json.dumps(zone)).ok()
        host.run(f"zfs create -o mountpoint=/zones/{CONTROL_PLANE}/cores "
                 f"zones/cores/{CONTROL_PLANE}").ok()

        for script in ("corvelagent-refresh", "sandbox-runtime-refresh"):
            host.write(f"/opt/corvel/corvelagent/bin/{script}", REFRESH)
        host.run("chmod 755 /opt/corvel/corvelagent/bin/corvelagent-refresh "
                 "/opt/corvel/corvelagent/bin/sandbox-runtime-refresh").ok()
        self.url = host.reach(api, address="10.0.0.9")

        add_setting(api, "channel.upstream_url", CHANNEL)
        api.reply("health_view", {"status": "ok", "build": "20260622"})
        api.add("InfraZone", id=CONTROL_PLANE, alias="corvel-corveld", kind="corveld",
                state="active", image_stamp="20260301", provenance="genesis")
        api.add("InfraZone", alias="corvel-booter0", kind="booter", state="active",
                control_ip="127.0.0.1")
        for n in range(1, NODES + 1):
            api.add("CnView", hostname=f"cn{n}", state="approved", admin_ip=node_ip(n),
                    last_seen=timestamp(), last_status=self.status("2026.05"))
        api.on("cn_list", self.report_refreshed)

    @staticmethod
    def status(stamp, fleet_api=None):
        agent = {"stamp": stamp, **({"fleet_api": fleet_api} if fleet_api else {})}
        return {"agent": agent, "sandbox_runtime": {"state": "ok", "release": "rt-6"}}

    def report_refreshed(self, call):
        """A node whose refresh ran reports the target agent from then on."""
        for cn in self.api.all("CnView"):
            if self.host.path(f"/var/tmp/refreshed/{cn['admin_ip']}").exists():
                self.api.update(cn, last_status=self.status("2026.06"))
        return call.proceed()

    def update(self, line, program=CORVELADM, env=None):
        words = [program, "update", *line.split(), "--endpoint", self.url,
                 "--api-key", self.api.token]
        return self.host.run(words, env={"HOME": "/root", **(env or {})}, timeout=300).sound()

    def stop(self):
        for server in self.servers:
            server.kill()


@pytest.fixture
def fleet(standin_host, channel_host, api):
    fleet = Fleet(standin_host, channel_host, api)
    standin_host.add_disk("c1t0d0")
    fleet.start()
    yield fleet
    fleet.stop()


def test_the_whole_fleet_moves_in_order_and_a_failed_node_leaves_it_incomplete(fleet):
    fleet.publish()
    run = fleet.update("--yes")
    assert run.code == 1, run.out + run.err
    out = run.out.splitlines()
    assert out[0] == f"channel edge, revision {REVISION}"
    plan = out[1:out.index("== channel")]
    assert plan[0].split() == ["COMPONENT", "WHERE", "NOW", "TARGET", "IMPACT"]
    assert plan[1].split() == ["corveladm", "this", "host", "unstamped", "-", "none"]
    assert re.match(r"control plane +corvel-corveld +20260301 +20260622 +API unavailable for "
                    rf"about a minute; snapshot zones/{CONTROL_PLANE}@update-{REVISION}$", plan[2])
    assert re.match(r"agents +20 of 20 nodes +2026\.05 +2026\.06 +agent restart on each node$",
                    plan[3])
    assert re.match(r"sandbox runtime +20 of 20 nodes +rt-6 +rt-7 +bundle swap", plan[4])

    sections = [line for line in out if line.startswith("== ")]
    assert sections == ["== channel", "== control plane", "== agents", "== sandbox runtime",
                        "== verify"]
    assert "  mirror corvel-booter0: at target" in out
    assert f"  snapshot zones/{CONTROL_PLANE}@update-{REVISION}" in out
    assert "  control plane answering, build 20260622" in out
    refreshed = out[out.index("== agents") + 1:out.index("== sandbox runtime")]
    assert len(refreshed) == NODES
    assert "  cn7: FAILED exit 3: disk full" in refreshed
    assert "  cn1: corvelagent 2026.06 from http://127.0.0.1/channel.json" in refreshed
    assert fleet.host.state()["ssh"]["peak"] in range(2, 9)

    verify = out[out.index("== verify") + 1:]
    results = {line.split()[0]: line.split()[-2:] for line in verify[1:-1]}
    assert results["cn7"] == ["refresh", "failed"] and results["cn12"][-1] == "updated"
    assert verify[-1] == "control plane build 20260622"
    assert run.err.rstrip().endswith("update incomplete:\n  cn7: exit 3: disk full\n  "
                                      "cn7: exit 3: disk full")

    datasets = fleet.host.state()["datasets"]
    # The reprovision replaces the zone's root with its snapshots; its data keep theirs.
    assert f"zones/{CONTROL_PLANE}/data@update-{REVISION}" in datasets
    snapshots = [call["argv"] for call in fleet.host.calls("zfs") if call["argv"][0] == "snapshot"]
    assert snapshots[-1] == ["snapshot", "-r", f"zones/{CONTROL_PLANE}@update-{REVISION}"]
    assert fleet.api.call("channel_refresh").json == {"revision": REVISION}
    registered = fleet.api.call("infra_zone_register").json
    assert (registered["image_uuid"], registered["image_stamp"]) == (NEW, "20260622")


def test_a_newer_program_swaps_in_and_carries_the_run_on(fleet):
    fleet.publish(cli=candidate(this_api_version()))
    fleet.host.write(INSTALLED, (BIN / "corveladm").read_bytes())
    fleet.host.run(f"chmod 755 {INSTALLED}").ok()

    run = fleet.update("--channel-url " + CHANNEL + " --yes", program=INSTALLED)
    assert run.code == 1, run.out + run.err
    out = run.out.splitlines()
    first, second = out.index("== corveladm"), out.index("  continuing on the updated corveladm")
    assert f"corveladm updated at {INSTALLED}" in out[first:second]
    assert re.search(r"corveladm +this host +unstamped +2026\.07 +binary swap", run.out)
    again = out[second + 1:]
    assert again[0] == f"channel edge, revision {REVISION}"
    assert again[2].split() == ["corveladm", "this", "host", "unstamped", "2026.07", "none"]
    assert [line for line in again if line.startswith("== ")] == [
        "== channel", "== control plane", "== agents", "== sandbox runtime", "== verify"]
    assert "update incomplete:" in run.err
    assert fleet.host.path(INSTALLED).read_text().startswith("#!/bin/sh")
    assert fleet.api.calls("channel_refresh")[0].json == {"revision": REVISION}


def test_a_run_handed_over_asks_nothing_and_swaps_nothing(fleet):
    fleet.publish(cli=candidate(this_api_version()))
    handed = fleet.update("corveladm agents", env={"CORVELADM_UPDATE_REEXEC": ""})
    assert "== corveladm" not in handed.out and "== agents" in handed.out, handed.out + handed.err
    assert re.search(r"corveladm +this host +unstamped +2026\.07 +none", handed.out)


def test_a_program_that_corveld_does_not_serve_yet_is_swapped_last(fleet):
    fleet.publish(cli=candidate("2099010100.0.0"))
    fleet.host.write(INSTALLED, (BIN / "corveladm").read_bytes())
    fleet.host.run(f"chmod 755 {INSTALLED}").ok()

    def serve_it_once_moved(call):
        fleet.api.served_api_versions.add("2099010100.0.0")
        return call.proceed()

    fleet.api.on("infra_zone_register", serve_it_once_moved)
    run = fleet.update("--yes", program=INSTALLED)
    out = run.out.splitlines()
    assert [line for line in out if line.startswith("== ")] == [
        "== corveladm", "== channel", "== control plane", "== agents", "== sandbox runtime",
        "== corveladm", "== verify"]
    assert ("the candidate speaks admin API 2099010100.0.0, which the running corveld does not "
            "serve yet; it is installed after corveld is updated") in out
    last = out[len(out) - 1 - out[::-1].index("== corveladm"):out.index("== verify")]
    assert f"corveladm updated at {INSTALLED}" in last
    assert fleet.host.path(INSTALLED).read_text().startswith("#!/bin/sh")
    assert run.err.rstrip().endswith("update incomplete:\n  cn7: exit 3: disk full\n  "
                                      "cn7: exit 3: disk full")


def test_a_node_cut_off_from_the_control_plane_stops_the_plan(fleet):
    fleet.publish(fleet_api=["2"], node_api=["1", "2"])
    cn3 = fleet.api.one("CnView", hostname="cn3")
    fleet.api.update(cn3, last_status=fleet.status("2026.05", fleet_api=["1"]))

    run = fleet.update("--hold cn3 --yes")
    assert run.code == 1, run.out + run.err
    assert re.search(r"held +cn3 +2026\.05 +- +left as it is", run.out)
    assert run.err.splitlines()[:2] == [
        "incompatible: cn3: its agent speaks 1 and the new control plane serves 2; this run leaves "
        "it behind",
        "safe instead: include cn3 in the run (drop --hold, or add --cn)",
    ]
    assert ("the plan leaves a node unable to talk to the control plane; --force runs it anyway"
            in run.err)
    assert not fleet.api.changes()
    assert not [name for name in fleet.host.state()["datasets"] if "@update-" in name]

    forced = fleet.update("--hold cn3 --force --check")
    assert forced.code == 0, forced.out + forced.err
    assert "WARNING: --force given; running a plan that cuts nodes off" in forced.err
    assert not fleet.api.changes()


def test_the_control_plane_alone_moves_on_without_a_fresh_channel(fleet):
    fleet.publish()
    fleet.api.fail("channel_refresh", 409, "a publish of another revision is running")
    run = fleet.update("corveld --yes")
    assert run.code == 0, run.out + run.err
    out = run.out.splitlines()
    assert [line for line in out if line.startswith("== ")] == [
        "== channel", "== control plane", "== verify"]
    assert out[out.index("== channel") + 1] == (
        "warning: in-cluster channel not refreshed: the server refused the channel refresh (409): "
        "a publish of another revision is running")
    assert f"  snapshot zones/{CONTROL_PLANE}@update-{REVISION}" in out
    assert not fleet.host.calls("ssh")


ROOT = f"zones/{CONTROL_PLANE}"
PARKED_ROOT, PARKED_DATA = f"{ROOT}-reprovisioning-root", f"{ROOT}-reprovisioning-data"
# The calls that change the host, from the update's snapshot to booting the new root.
KILL_POINTS = [
    None,
    ("zfs", ["snapshot", "-r"]),
    ("zfs", ["set", "zoned=off"]),
    ("zfs", ["umount"]),
    ("zfs", ["rename", "-f", f"{ROOT}/data", PARKED_DATA]),
    ("zfs", ["rename", "-f", ROOT, PARKED_ROOT]),
    ("zfs", ["clone"]),
    ("zfs", ["destroy", "-rf", PARKED_ROOT]),
    ("zfs", ["mount", f"zones/cores/{CONTROL_PLANE}"]),
    ("minstall", []),
    ("zfs", ["rename", "-f", PARKED_DATA]),
    ("zfs", ["set", "zoned=on"]),
    ("svccfg", []),
    ("zonecfg", ["-u", CONTROL_PLANE, "-f", "-"]),
    ("zoneadm", ["-u", CONTROL_PLANE, "boot"]),
]


def reprovisioned(fleet):
    """What the update leaves on the host and in the zone's registration."""
    state = fleet.host.state()
    datasets = {name: (ds["type"], ds.get("origin"), ds["props"].get("zoned"),
                       ds["props"].get("quota"))
                for name, ds in state["datasets"].items()}
    zone = state["zones"][CONTROL_PLANE]
    recorded = [block["props"]["value"] for block in zone["config"]["resources"]
                if block["type"] == "attr" and block["props"].get("name") == "dataset-uuid"]
    registered = fleet.api.one("InfraZone", id=CONTROL_PLANE)
    return {"datasets": datasets, "zone": (zone["state"], recorded),
            "registered": (registered.get("image_uuid"), registered["image_stamp"])}


DESTRUCTIVE = (["destroy"], ["clone"], ["snapshot"])


@pytest.mark.parametrize("point", KILL_POINTS, ids=lambda p: "whole" if p is None else
                         " ".join([p[0], *p[1][:2]]))
def test_a_reprovision_killed_at_any_step_is_finished_by_the_next_run(fleet, point):
    fleet.publish()
    if point:
        tool, prefix = point
        fleet.host.kill_at(tool=tool, prefix=prefix, program="corveladm")
        killed = fleet.update("corveld --yes")
        assert killed.code in (-9, 137), killed.out + killed.err
        assert [c for c in fleet.host.calls() if c.get("killed")][0]["tool"] == tool
        # The plan says what the next run will do: finish what the killed one left, or take a
        # snapshot that the killed one may have taken already, never one of the new root.
        checked = fleet.update("corveld --check")
        assert checked.code == 0, checked.out + checked.err
        datasets = fleet.host.state()["datasets"]
        resumed = ("finishing the reprovision that an earlier run left" in checked.out
                   or "is on the target image already; no snapshot taken" in checked.out
                   or "the zone runs the target; its registration is updated" in checked.out)
        assert resumed or not any("-reprovisioning-" in name for name in datasets), checked.out
        snapshot = f"snapshot {ROOT}@update-{REVISION}" in checked.out
        assert snapshot == (not resumed), checked.out
        taken = f"{ROOT}@update-{REVISION}" in datasets
        assert ("(taken by an earlier run)" in checked.out) == (snapshot and taken), checked.out
    run = fleet.update("corveld --yes")
    assert run.code == 0, run.out + run.err
    assert "control plane build 20260622" in run.out

    end = reprovisioned(fleet)
    assert not [name for name in end["datasets"] if "-reprovisioning-" in name]
    assert end["datasets"][ROOT] == ("filesystem", f"zones/{NEW}@final", None, "5G")
    assert end["datasets"][f"{ROOT}/data"][2] == "on"
    # The snapshot under the update's name is the previous data's, never the new root's.
    assert f"{ROOT}/data@update-{REVISION}" in end["datasets"]
    assert f"{ROOT}@update-{REVISION}" not in end["datasets"]
    assert end["zone"] == ("running", [NEW])
    assert end["registered"] == (NEW, "20260622")
    changes = [c["argv"] for c in fleet.host.calls("zfs")
               if c["argv"][:1] in DESTRUCTIVE and c.get("killed") != "in place"]
    assert len(changes) == len({tuple(argv) for argv in changes}), changes
