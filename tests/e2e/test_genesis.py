"""The genesis bootstrap of `setup apply`, from an empty headnode in the stand-in host, against
the stand-in control plane at the founder corveld's address."""

import base64
import io
import json
import secrets
import shlex
import stat
import tarfile

import pytest

from harness.program import BIN
from standins.admin.founder_cn import agent_registers
from standins.admin.heartbeats import agent_heartbeats
from standins.admin.host_zones import place_zones_on

CORVELADM = str(BIN / "corveladm")
IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
FOUNDER = "192.168.250.10"
SUCCESSOR = "192.168.250.4"
SERVER = "44454c4c-3900-1035-8052-b4c04f4e5931"
BOOTSTRAP = "setup bootstrap --image-dir /root/images --insecure-issuer --yes"


def tar_gz(files):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as archive:
        for name, text in files.items():
            member = tarfile.TarInfo(name)
            member.size = len(text)
            archive.addfile(member, io.BytesIO(text.encode()))
    return data.getvalue()


@pytest.fixture
def headnode(standin_host, api):
    """An empty headnode with its pool and a folder of built artifacts, whose founder zones boot
    as their software would, and the control plane that knows their root password."""
    host = standin_host
    host.run("zpool create -f zones c1t0d0").ok()
    host.run("mkdir -p /root/images").ok()
    with host.edit() as state:
        state["nictags"]["corvel0"] = {"local": True}
        state["nictags"]["admin"] = {"local": True}
    manifest = {"name": "corvel-platform", "uuid": IMAGE, "version": "20260101",
                "tags": {"data_format_version": 1}}
    host.write("/root/images/corvel-platform.json", json.dumps(manifest))
    host.write("/root/images/corvel-platform.zfs.gz", tar_gz({"root/etc/motd": "platform\n"}))
    host.write("/root/images/corvelagent-20260101.tar.gz", tar_gz({
        "opt/corvel/corvelagent/bin/corvelagent": "#!/bin/sh\n",
        "opt/corvel/corvelagent/etc/version": "20260101\n",
        "opt/corvel/corvelagent/smf/corvelagent.xml":
            "<service_bundle><service name='site/corvelagent'/></service_bundle>\n",
    }))
    host.secrets = {"root password": secrets.token_hex(12), "sso password": secrets.token_hex(12)}
    host.founders(host.secrets["root password"], host.secrets["sso password"])
    api.state.passwords["root"] = host.secrets["root password"]
    return host


@pytest.fixture
def host(headnode, api):
    """The same, with the control plane at the founder corveld's address of a plan from flags and
    at its successor's, where it provisions the pivot's zones on this host and hears this host's
    agent, which registered the host as an approved compute node."""
    place_zones_on(api, headnode)
    headnode.reach(api, address=FOUNDER, port=8080)
    headnode.reach(api, address=SUCCESSOR, port=8080)
    with headnode.edit() as state:
        state["sysinfo"]["UUID"] = SERVER
    api.add("CnView", server_uuid=SERVER, state="approved")
    agent_heartbeats(api, SERVER)
    return headnode


def corveladm(host, line, env=None):
    return host.run([CORVELADM, *line.split()],
                    env={"HOME": "/root", "CORVELADM_LOG": "debug", **(env or {})})


def zones(host):
    """The host's zones by alias."""
    found = {}
    for zone in host.state()["zones"].values():
        for block in zone["config"]["resources"]:
            if block["type"] == "attr" and block["props"].get("name") == "alias":
                value = block["props"]["value"]
                try:  # as the zone engine writes it, or as the control plane's stand-in does
                    value = base64.b64decode(value, validate=True).decode()
                except ValueError:
                    pass
                found[value] = zone["uuid"]
    return found


def metadata(host, zone):
    path = host.path(f"/zones/{zone}/config/metadata.json")
    return json.loads(path.read_text())["customer_metadata"]


def handoff(host, path):
    """The handoff file as the installer reads it: five lines, owner-only."""
    file = host.path(path)
    assert stat.S_IMODE(file.stat().st_mode) == 0o600
    assert not [p for p in file.parent.iterdir() if p.name.startswith(file.name + ".")]
    lines = file.read_text().splitlines()
    assert len(lines) == 5 and all(line.startswith("# ") for line in lines[:2])
    return dict(line.split("=", 1) for line in lines[2:])


def end_state(host, api):
    """What genesis leaves, in terms that another run must reproduce exactly."""
    return {
        "zones": zones(host),
        "databases created": sum(db["created"] for db in host.state().get("fdb", {}).values()),
        "handoff": handoff(host, "/root/corvel-root-password"),
        "sso handoff": handoff(host, "/root/corvel-sso-root-password"),
        "agent env": host.path("/opt/corvel/corvelagent/etc/agent.env").read_text(),
        "registered": sorted((z["alias"], z["state"]) for z in api.all("InfraZone")),
        "images": sorted(host.state()["images"]),
    }


def generated_secrets(host, api):
    """The secrets that the plan minted, as the corveld zones were given them."""
    provisioned = api.calls("infra_zone_provision_create")
    given = [call.json["spec"]["customer_metadata"] for call in provisioned]
    given += [metadata(host, zone) for zone in zones(host).values()
              if host.path(f"/zones/{zone}/config/metadata.json").exists()]
    return {key: value for found in given for key, value in found.items() if "secret" in key}


def no_secret_shown(host, api, runs):
    shown = "".join(run.out + run.err for run in runs)
    argv = host.path("/.corvel-fake/calls.jsonl").read_text()
    secrets = {**host.secrets, **generated_secrets(host, api)}
    assert len(secrets) >= 4
    for name, value in secrets.items():
        assert value not in shown, name
        assert value not in argv, name


SURVIVORS = [("corvel-corveld", "destroyed"), ("corvel-corveld1", "active"),
             ("corvel-fdb0", "destroyed"), ("corvel-fdb1", "active")]


def test_genesis_runs_through_the_founder_pivot(host, api):
    run = corveladm(host, BOOTSTRAP).ok()
    state = end_state(host, api)
    assert list(state["zones"]) == ["corvel-fdb1", "corvel-corveld1"]
    assert state["databases created"] == 1
    survivor = f"http://{SUCCESSOR}:8080"
    assert state["handoff"] == {"endpoint": survivor, "username": "root",
                                "password": host.secrets["root password"]}
    # The issuer keeps the founder's address, which the pivot gives up: --insecure-issuer says so.
    assert state["sso handoff"] == {
        "endpoint": f"http://{FOUNDER}:8090/realms/00000000-0000-4000-8000-000000000000",
        "username": "root", "password": host.secrets["sso password"]}
    assert state["agent env"] == f"CORVELAGENT_ENDPOINT={survivor}\n"
    assert state["registered"] == SURVIVORS
    lines = run.out.splitlines()
    founder = f"http://{FOUNDER}:8080"
    signed_in = f"configured corveladm for {founder} (logged in as root; token pair stored)"
    start = lines.index(signed_in)
    fdb0 = api.one("InfraZone", alias="corvel-fdb0")["id"]
    assert lines[start:start + 4] == [
        signed_in,
        f"registered infra zone corvel-fdb0 ({fdb0})",
        "",
        "== D6 founder pivot: grow fdb1@192.168.250.3 + corveld1@192.168.250.4, retire the "
        "founder ==",
    ]
    assert lines[-6:] == [
        "== founder pivot complete: fdb and corveld both proved grow & shrink ==",
        "  bootstrap root credential preserved at /root/corvel-root-password",
        f"  surviving control plane: {survivor}",
        f"  sso            NOT RUNNING (password login still works); diagnose with: zlogin "
        f"{state['zones']['corvel-corveld1']} svcs -xv site/corvel-duzazadov",
        "",
        "== bootstrap complete — run `corveladm setup converge` to continue ==",
    ]
    no_secret_shown(host, api, [run])

    # A finished pivot is never run again: converge goes on from here.
    corveladm(host, BOOTSTRAP).fails(1, "refusing to re-run genesis: pivot descendant zone(s) "
                                        "corvel-fdb1, corvel-corveld1 exist without both founder")
    assert end_state(host, api) == state


def test_an_apply_declined_at_a_terminal_changes_nothing(headnode, api):
    # An older agent on the host makes the plan change what exists, so the apply asks first.
    headnode.run("mkdir -p /opt/corvel/corvelagent/etc").ok()
    headnode.write("/opt/corvel/corvelagent/etc/version", "20251201\n")
    before = headnode.state()
    # The host has no terminal of its own: script(1) gives the program one, and types the key.
    line = f"{shlex.quote(CORVELADM)} setup apply --image-dir /root/images --insecure-issuer"
    run = headnode.run(["script", "-qec", line, "/dev/null"], input="n", env={"HOME": "/root"})
    lines = run.ok().out.splitlines()
    assert "Apply the changes above? This modifies existing resources. [y/N] n" in lines
    assert lines[-2:] == ["aborted; nothing was changed.",
                          "corveladm setup apply: error (Aborted): aborted"]
    assert headnode.state() == before
    assert headnode.path("/opt/corvel/corvelagent/etc/version").read_text() == "20251201\n"
    assert not api.changes()


def test_a_dry_run_plans_genesis_and_changes_nothing(host, api):
    before = host.state()
    run = corveladm(host, BOOTSTRAP.replace("--yes", "--dry-run")).ok()
    assert "fdb-genesis:corvel-fdb0" in run.lines
    assert "  (the D6 founder pivot is not simulated; it always runs on apply)" in run.lines
    assert host.state() == before
    assert not api.calls()


def test_genesis_killed_at_each_step_reaches_the_same_end(host, api):
    """Every run stops at one more step, as if the program died there; the last one is whole."""
    runs = []

    def killed_after(resource):
        runs.append(corveladm(host, BOOTSTRAP, env={"HOST_RESOURCES_FAULT_AFTER": resource}))
        assert runs[-1].code != 0

    def killed_at(argv):
        host.fail("zlogin", prefix=argv, kill_caller=True)
        runs.append(corveladm(host, BOOTSTRAP))
        assert runs[-1].code == -9 or runs[-1].code == 137, runs[-1]

    killed_after("cpgz0/v4")
    killed_after("corvel-fdb0")
    fdb = zones(host)["corvel-fdb0"]
    killed_at([fdb, "/opt/fdb/bin/fdbcli", "-C", "/etc/fdb/fdb.cluster", "--timeout", "30"])
    assert host.state()["fdb"][fdb]["created"] == 0
    killed_after("fdb-genesis:corvel-fdb0")
    assert host.path(f"/zones/{fdb}/root/data/version").read_text() == "730\n"
    killed_after("corvel-corveld")
    killed_after("/opt/corvel/corvelagent/etc/agent.env")
    corveld = zones(host)["corvel-corveld"]
    killed_at([corveld, "grep", "password:", "/data/state/corveld/server.out"])
    assert not host.path("/root/corvel-root-password").exists()

    runs.append(corveladm(host, BOOTSTRAP).ok())
    state = end_state(host, api)
    assert state["zones"].keys() == {"corvel-fdb1", "corvel-corveld1"}
    assert state["databases created"] == 1
    assert state["handoff"]["password"] == host.secrets["root password"]
    assert state["registered"] == SURVIVORS
    assert {(z["alias"], z["id"]) for z in api.all("InfraZone", state="destroyed")} == {
        ("corvel-fdb0", fdb), ("corvel-corveld", corveld)}
    no_secret_shown(host, api, runs)


def example(name):
    return (BIN.parents[2] / f"examples/single-node/{name}.json").read_text()


def test_a_single_node_genesis_from_answers_runs_to_the_end(headnode, api):
    """The founders are the survivors: the run ends with the credentials handed over and the
    approved answers committed as the cluster's intent."""
    host = headnode
    facts = json.loads(example("facts"))
    server = facts["identity"]["server_uuid"]
    with host.edit() as state:
        state["sysinfo"]["UUID"] = server
    for name in ("answers", "facts"):
        host.write(f"/root/{name}.json", example(name))
    api.state.policy_declared = False
    agent_registers(api, server)
    host.reach(api, address="10.99.99.11", port=8080)
    line = ("setup bootstrap --answers /root/answers.json --facts /root/facts.json "
            "--image-dir /root/images --yes")
    run = corveladm(host, line).ok()
    state = end_state(host, api)
    fdb, corveld = state["zones"]["corvel-fdb0"], state["zones"]["corvel-corveld"]
    endpoint = "http://10.99.99.11:8080"
    tail = run.out.splitlines()
    signed_in = f"configured corveladm for {endpoint} (logged in as root; token pair stored)"
    assert tail[tail.index(signed_in):] == [
        signed_in,
        f"registered infra zone corvel-fdb0 ({fdb})",
        f"registered infra zone corvel-corveld ({corveld})",
        "declared control-plane policy: fault tolerance none",
        "  founder CN approved",
        "  importing approved genesis answers into the control plane",
        "  cluster intent revision 1 committed (art-lair-void-81)",
        "founder pivot skipped: single-node datacenter (the founders are the survivors)",
        "  bootstrap root credential preserved at /root/corvel-root-password",
        f"  surviving control plane: {endpoint}",
        "  sso            NOT RUNNING (password login still works); diagnose with: zlogin "
        f"{corveld} svcs -xv site/corvel-duzazadov",
        "",
        "== bootstrap complete — run `corveladm setup converge` to continue ==",
    ]
    assert state["databases created"] == 1
    data = host.path(f"/zones/{fdb}/root/data")
    assert (data / "version").read_text() == "730\n"
    assert not (data / "fdb-genesis.pending").exists()
    assert metadata(host, fdb)["corvel:fdb_genesis"] == "false"
    assert state["handoff"]["endpoint"] == endpoint
    assert state["sso handoff"]["endpoint"] == (
        "http://192.168.1.11:8090/realms/00000000-0000-4000-8000-000000000000")
    assert state["registered"] == [("corvel-corveld", "active"), ("corvel-fdb0", "active")]
    assert api.one("CnView", server_uuid=server)["state"] == "approved"
    intent = api.one("ClusterIntent")

    # Again: nothing new on the host, the same intent verified, the same credentials.
    again = corveladm(host, line).ok()
    assert f"corveladm already configured for {endpoint}" in again.lines
    assert end_state(host, api) == state
    assert api.all("ClusterIntent") == [intent]
    no_secret_shown(host, api, [run, again])


# One point in each window between two host steps of genesis up to the pivot: the program is
# killed once the call has taken effect.
GENESIS_KILLS = [
    ("dladm", ["create-vnic"]),
    ("ipadm", ["create-addr"]),             # the global zone's address up, not yet kept
    ("svccfg", ["import"]),                 # ... kept across a restart
    ("pelvo", ["install"]),
    ("zonecfg", ["-f", "-"]),               # the founder database zone configured
    ("zoneadm", ["install"]),               # ... installed, never booted
    ("zfs", ["create"]),                    # ... its data made
    ("svccfg", ["setprop"]),                # ... its metadata's time-out set
    ("zoneadm", ["boot"]),                  # ... booted, its database not configured
    ("zonecfg", ["-u", "-f", "-"], 3),      # ... its creation recorded as finished
    ("zoneadm", ["install"], 2),            # the founder control-plane zone installed
    ("zoneadm", ["boot"], 2),
    ("svccfg", ["import"], 2),              # the agent's service imported
    ("svcadm", ["enable"]),
    ("svcadm", ["disable"]),                # the pivot stops the agent to point it elsewhere
    ("svcadm", ["enable"], 2),              # ... and starts it on the successor
]


@pytest.mark.parametrize("point", GENESIS_KILLS, ids=lambda p: " ".join([p[0], *p[1], *map(str, p[2:])]))
def test_genesis_killed_between_host_steps_completes_on_the_rerun(host, api, point):
    tool, words, *nth = point
    host.kill_at(nth[0] if nth else 1, program="corveladm", tool=tool, has=words)
    killed = corveladm(host, BOOTSTRAP)
    assert killed.code in (-9, 137), killed
    run = corveladm(host, BOOTSTRAP).ok()
    assert "== bootstrap complete — run `corveladm setup converge` to continue ==" in run.lines
    state = end_state(host, api)
    assert list(state["zones"]) == ["corvel-fdb1", "corvel-corveld1"]
    assert state["databases created"] == 1
    assert state["handoff"]["password"] == host.secrets["root password"]
    assert state["registered"] == SURVIVORS
    assert not host.path("/var/run/quarn").exists() or not list(host.path("/var/run/quarn").glob("*.journal"))
    no_secret_shown(host, api, [killed, run])


# The pivot's calls that change the control plane, each killed right after it was accepted, and
# what the next bootstrap does then: finish the pivot, or name what is left and how to finish it.
DECOMMISSION = "`corveladm fdb decommission corvel-fdb0 --yes`"
PIVOT_KILLS = [
    ("fdb_approval_create", 1, "completes"),
    ("fdb_grow", 1, "completes"),
    ("infra_zone_provision_create", 1, "completes"),
    ("infra_zone_register", 2, "completes"),          # the founder registered for its teardown
    ("infra_zone_teardown", 1, DECOMMISSION),
    ("fdb_approval_create", 2, DECOMMISSION),
    ("fdb_decommission", 1, "`corveladm setup converge`"),
]


@pytest.mark.parametrize("op, nth, then", PIVOT_KILLS,
                         ids=[f"{op} {nth}" for op, nth, _ in PIVOT_KILLS])
def test_a_pivot_killed_after_an_accepted_call_is_finished_or_named(host, api, op, nth, then):
    job = host.spawn([CORVELADM, *BOOTSTRAP.split()], env={"HOME": "/root"})

    def killed_once_accepted(call):
        answer = call.proceed()
        if len(api.calls(op)) == nth:
            job.signal(9)
        return answer

    api.on(op, killed_once_accepted)
    assert job.wait(timeout=300).code in (-9, 137)
    rerun = corveladm(host, BOOTSTRAP)
    if then == "completes":
        rerun.ok()
        assert end_state(host, api)["registered"] == SURVIVORS
        assert len(api.calls("fdb_grow")) == 1
        return
    assert rerun.code == 1 and "refusing to re-run genesis" in rerun.err and then in rerun.err
    if then == DECOMMISSION:
        corveladm(host, "fdb decommission corvel-fdb0 --yes").ok()
        again = corveladm(host, BOOTSTRAP)
        assert again.code == 1 and "continues with `corveladm setup converge`" in again.err
    assert list(zones(host)) == ["corvel-fdb1", "corvel-corveld1"]
    # The command that the refusal names does go on from here.
    api.replies("converge_status_view",
                {"enabled": True, "converged": True, "revision": 3, "steps": []})
    converged = corveladm(host, "setup converge --image-dir /root/images --insecure-issuer").ok()
    assert "== converge complete: intent revision 3 at fixed point ==" in converged.lines
