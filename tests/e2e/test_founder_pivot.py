"""The founder pivot in the stand-in host against the stand-in control plane: the control plane
grows FoundationDB and a second corveld onto this host, the agent and the operator's configuration
follow it, and the founders are retired; a run cut short resumes, and a step that fails stops the
pivot there, the founder still serving until its own teardown."""

import json

import pytest

from harness.program import BIN
from standins.admin.heartbeats import agent_heartbeats
from standins.admin.host_zones import place_zones_on
from standins.admin.intent import commit_intent

PIVOT = str(BIN / "founder-pivot")
SERVER = "44454c4c-3900-1035-8052-b4c04f4e5931"
FOUNDER = "5b1e3a0c-7f2d-4c55-9a7e-000000000010"
FDB0 = "5b1e3a0c-7f2d-4c55-9a7e-000000000002"
IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
FOUNDER_URL = "http://192.168.250.10:8080"
SUCCESSOR_URL = "http://192.168.250.4:8080"
AGENT_ENV = "/opt/corvel/corvelagent/etc/agent.env"
CONFIG = "/root/.corveladm/config.json"
LINE = (f"--corveld-ip 192.168.250.10 --fdb-ip 192.168.250.2 --nic-tag corvel0 --founder {FOUNDER} "
        f"--fdb-zone {FDB0} --image {IMAGE} --stamp corveld-20260101")


@pytest.fixture
def dc(standin_host, api):
    """A headnode after genesis: both founders on it and registered, the agent running against
    the founder, the operator configured for it; the control plane answers at both addresses."""
    host = standin_host
    place_zones_on(api, host)
    host.configure_zone(FOUNDER, "corvel-corveld")
    host.configure_zone(FDB0, "corvel-fdb0")
    host.reach(api, address="192.168.250.10", port=8080)
    host.reach(api, address="192.168.250.4", port=8080)
    with host.edit() as state:
        state["sysinfo"]["UUID"] = SERVER
        state["services"]["svc:/site/corvelagent:default"] = {"state": "online"}
    host.zlogin(FOUNDER, ["grep", "password:", "/data/state/corveld/server.out"],
                stdout="one-time password: root-once\n")
    api.state.passwords["root"] = "root-once"
    api.add("CnView", server_uuid=SERVER, state="approved")
    api.add("InfraZone", id=FDB0, alias="corvel-fdb0", kind="fdb", provenance="genesis",
            state="active")
    agent_heartbeats(api, SERVER)
    host.run("mkdir -p /opt/corvel/corvelagent/etc /root/.corveladm").ok()
    host.write(AGENT_ENV, f"# written by setup\nCORVELAGENT_ENDPOINT={FOUNDER_URL}\nLOG=info\n")
    host.write(CONFIG, json.dumps({"endpoint": FOUNDER_URL}))
    return host


def pivot(host, extra="", **options):
    return host.run([PIVOT, *f"{LINE} {extra}".split()],
                    env={"HOME": "/root", "CORVELADM_CONFIG_DIR": "/root/.corveladm"}, **options)


def aliases(host):
    return sorted(
        next(r["props"]["value"] for r in zone["config"]["resources"] if r["props"]["name"] == "alias")
        for zone in host.state()["zones"].values())


FRESH = [
    "",
    "== D6 founder pivot: grow fdb1@192.168.250.3 + corveld1@192.168.250.4, retire the founder ==",
    "  founder CN 44454c4c-3900-1035-8052-b4c04f4e5931 is Approved",
    "  grow started: operation {grow}",
    "    grow: succeeded",
    "  corvel-fdb1 is an Active member",
    "  provisioning corvel-corveld1 @ 192.168.250.4 through the control plane",
    "  provision started: operation {provision}",
    "    corveld provision: succeeded",
]
REST = [
    "  waiting for corvel-corveld1 /v1/health",
    "  waiting for corvel-corveld1 to serve store-backed reads",
    "  corvel-corveld1 is healthy and serving from the store",
    f"  staged corvelagent endpoint → {SUCCESSOR_URL}",
    f"re-pointed corveladm config: {FOUNDER_URL} → {SUCCESSOR_URL}",
    f"  restarting corvelagent onto {SUCCESSOR_URL}",
    "  corvelagent disabled (synchronous)",
    "  corvelagent enabled against staged endpoint",
    "  replacement corvelagent is heartbeating; old claim polls drained",
    f"  retiring founder corveld {FOUNDER} through the control plane",
    "  teardown started: operation {teardown}",
    "    founder corveld teardown: succeeded",
    "  decommission started: operation {decommission}",
    "    decommission: succeeded",
    "  corvel-fdb0 retired and destroyed",
    "== founder pivot complete: fdb and corveld both proved grow & shrink ==",
]


def test_the_control_plane_moves_to_its_successors_and_retires_the_founders(dc, api):
    run = pivot(dc).ok()
    corveld1 = api.one("InfraZone", alias="corvel-corveld1")
    ids = {"grow": api.one("OperationDetail", kind="fdb_grow")["id"],
           "provision": api.one("OperationDetail", kind="maintenance")["id"],
           "teardown": api.one("OperationDetail", kind="infra_zone_teardown")["id"],
           "decommission": api.one("OperationDetail", kind="fdb_decommission")["id"]}
    assert run.lines == [line.format(**ids) for line in FRESH + REST] + [
        f"survivor {SUCCESSOR_URL} {corveld1['id']}"]

    # The grow is planned and started with one body; each start spends the approval that its plan's
    # hash was given, and nothing more.
    plan, start = api.call("fdb_grow_plan"), api.call("fdb_grow")
    assert plan.body == start.body
    assert plan.json == {"alias": "corvel-fdb1", "control_ip": "192.168.250.3",
                         "target_cn_uuid": SERVER}
    approvals = api.calls("fdb_approval_create")
    assert [call.json["operation"] for call in approvals] == ["grow", "decommission"]
    assert all(list(call.json) == ["operation", "plan_hash"] for call in approvals)
    assert sorted(a["consumed_by"] for a in api.all("FdbTopologyApproval")) == sorted(
        [ids["grow"], ids["decommission"]])
    assert api.call("fdb_decommission_plan").json == api.call("fdb_decommission").json == {
        "zone_uuid": FDB0}

    # The successor comes from the founder's image, peers with both members, and gets no
    # certificates without a secure domain.
    provision = api.call("infra_zone_provision_create")
    assert provision.path.startswith("/v1/system/hardware/infra-zone-provisions")
    assert provision.json["image_stamp"] == "corveld-20260101"
    assert provision.json["target_cn_uuid"] == SERVER
    spec = provision.json["spec"]
    assert (spec["alias"], spec["kind"], spec["image_uuid"]) == ("corvel-corveld1", "corveld", IMAGE)
    assert spec["nics"][0]["ip"] == "192.168.250.4"
    metadata = spec["customer_metadata"]
    assert metadata["corvel:fdb_cluster_peers"] == "192.168.250.2,192.168.250.3"
    assert not any(key.startswith("corvel:certs") for key in metadata)
    assert not api.calls("certificate_bootstrap_token_create")

    # The founder is asked nothing after provisioning; the successor everything after it.
    hosts = [call.headers["host"].split(":")[0] for call in api.calls()]
    last_founder = max(i for i, h in enumerate(hosts) if h == "192.168.250.10")
    assert api.calls()[last_founder].op == "operation_view"
    assert all(h == "192.168.250.4" for h in hosts[last_founder + 1:])
    register = api.call("infra_zone_register")
    assert register.json == {"alias": "corvel-corveld", "kind": "corveld", "provenance": "genesis",
                             "control_ip": "192.168.250.10", "host_cn_uuid": SERVER,
                             "nic_tag": "corvel0", "image_uuid": IMAGE,
                             "image_stamp": "corveld-20260101"}

    # Only the successors are left; the agent and the operator follow them.
    assert aliases(dc) == ["corvel-corveld1", "corvel-fdb1"]
    assert dc.path(AGENT_ENV).read_text() == (
        f"# written by setup\nLOG=info\nCORVELAGENT_ENDPOINT={SUCCESSOR_URL}\n")
    assert dc.path(AGENT_ENV).stat().st_mode & 0o777 == 0o644
    assert json.loads(dc.path(CONFIG).read_text())["endpoint"] == SUCCESSOR_URL
    assert [c["argv"] for c in dc.calls("svcadm")] == [["disable", "-s", "site/corvelagent"],
                                                       ["enable", "-s", "site/corvelagent"]]
    assert "root-once" not in run.out + run.err + dc.path("/.corvel-fake/calls.jsonl").read_text()


@pytest.mark.parametrize("verb", ["disable", "enable"])
def test_a_run_killed_at_the_agent_restart_resumes_without_a_second_member_or_zone(dc, api, verb):
    dc.fail("svcadm", prefix=[verb], kill_caller=True)
    assert pivot(dc).code != 0
    assert aliases(dc) == ["corvel-corveld", "corvel-corveld1", "corvel-fdb0", "corvel-fdb1"]

    run = pivot(dc, "--resume").ok()
    corveld1 = api.one("InfraZone", alias="corvel-corveld1")
    assert run.lines[:6] == [
        "",
        "== D6 founder pivot: grow fdb1@192.168.250.3 + corveld1@192.168.250.4, retire the founder ==",
        "  corvel-fdb1 already exists and the two-member cluster is healthy",
        "  corvel-fdb1 is an Active member",
        f"  reusing existing corvel-corveld1 {corveld1['id']}",
        "  waiting for corvel-corveld1 /v1/health",
    ]
    assert run.lines[-2] == "== founder pivot complete: fdb and corveld both proved grow & shrink =="
    assert len(api.calls("fdb_grow")) == len(api.calls("infra_zone_provision_create")) == 1
    assert aliases(dc) == ["corvel-corveld1", "corvel-fdb1"]
    assert dc.path(AGENT_ENV).read_text().count("CORVELAGENT_ENDPOINT=") == 1


def no_heartbeat(api):
    api.state.beating.clear()


def unhealthy_after_the_swap(api):
    api.reply("fdb_status_view", {"available": True, "quorum_reachable": False})


def stuck_teardown(api):
    api.on("infra_zone_teardown", lambda call: {**call.proceed(), "operation_id": api.add(
        "OperationDetail", state="failed")["id"]})


# A fault, what the pivot says, and the zones it leaves.
FAILURES = {
    "grow": (lambda api, host: setattr(api.state, "operation_course", ["failed"]),
             "grow ended failed; inspect with: corveladm operation show",
             ["corvel-corveld", "corvel-fdb0", "corvel-fdb1"]),
    "store": (lambda api, host: api.fail("fdb_status_view", 503, "no cluster file"),
              "replacement corveld never served a store-backed read within 180s (its FDB client is "
              "likely misconfigured; the founder corveld is still intact): ",
              ["corvel-corveld", "corvel-corveld1", "corvel-fdb0", "corvel-fdb1"]),
    "agent env": (lambda api, host: host.path("/opt/corvel").rename(host.path("/opt/gone")),
                  f"write {AGENT_ENV}: ",
                  ["corvel-corveld", "corvel-corveld1", "corvel-fdb0", "corvel-fdb1"]),
    "agent start": (lambda api, host: host.fail("svcadm", prefix=["enable"]),
                    "corvelagent is DOWN: it stopped but did not restart against the staged "
                    "endpoint; `svcadm enable -s site/corvelagent` and re-run",
                    ["corvel-corveld", "corvel-corveld1", "corvel-fdb0", "corvel-fdb1"]),
    "handoff": (lambda api, host: no_heartbeat(api),
                "replacement corvelagent did not finish its handoff within 90s; founder teardown "
                "was not started",
                ["corvel-corveld", "corvel-corveld1", "corvel-fdb0", "corvel-fdb1"]),
    "teardown": (lambda api, host: stuck_teardown(api),
                 "founder corveld teardown ended failed; inspect with: corveladm operation show",
                 ["corvel-corveld1", "corvel-fdb0", "corvel-fdb1"]),
    "decommission": (lambda api, host: unhealthy_after_the_swap(api),
                     "post-swap cluster is not healthy (available=true, quorum_reachable=false)",
                     ["corvel-corveld1", "corvel-fdb1"]),
}


@pytest.mark.parametrize("step", FAILURES)
def test_a_failed_step_stops_the_pivot_there(dc, api, step):
    fault, message, left = FAILURES[step]
    fault(api, dc)
    run = pivot(dc).fails(1, message)
    assert "founder pivot complete" not in run.out
    assert aliases(dc) == left


def test_a_resume_needs_both_successors(dc, api):
    pivot(dc, "--resume").fails(
        1, "cannot resume founder pivot: replacement FDB is not joined and healthy "
           "(available=true, quorum_reachable=true, processes=1)")
    api.add("InfraZone", alias="corvel-fdb1", kind="fdb", provenance="control_plane", state="active")
    pivot(dc, "--resume").fails(1, "replacement corveld disappeared during pivot recovery")
    assert not api.calls("fdb_grow") and not api.calls("infra_zone_provision_create")


def test_the_committed_intent_must_survive(dc, api):
    commit_intent(api, {"dc": "one"}, answers_hash="other", answers_fingerprint="word-other")
    pivot(dc, "--answers-hash mine").fails(
        1, "the committed cluster intent did not survive the founder pivot: the committed cluster "
           "intent (revision 1, fingerprint word-other) does not match this answers document "
           "(fingerprint fingerprint)")


def test_an_operator_configuration_that_cannot_be_read_is_only_warned_about(dc, api):
    dc.write(CONFIG, "{not json")
    run = pivot(dc).ok()
    assert any(line.startswith("WARNING: could not re-point corveladm config: ")
               for line in run.lines)
    assert run.lines[-2] == "== founder pivot complete: fdb and corveld both proved grow & shrink =="
    assert dc.path(CONFIG).read_text() == "{not json"


def test_an_adopted_cluster_is_not_pivoted(dc, api):
    run = pivot(dc, "--no-fdb").ok()
    assert run.lines == ["founder pivot skipped: this run created no fdb zone (adopted cluster)",
                         f"survivor {FOUNDER_URL} {FOUNDER}"]
    assert not api.calls()
    assert aliases(dc) == ["corvel-corveld", "corvel-fdb0"]


def test_with_a_secure_domain_the_successor_fetches_certificates_and_clients_use_names(dc, api):
    """The global zone resolves the successor's own name, not yet the service's."""
    with dc.path("/etc/hosts").open("a") as hosts:
        hosts.write("192.168.250.4 corvel-corveld1.dc.example\n")
    api.reply("certificate_bootstrap_token_create", {"token": "cbt-one-shot"}, status=201)
    run = pivot(dc, "--domain dc.example --acme letsencrypt --dnsedge 192.168.250.53 "
                    "--resolver 9.9.9.9").ok()
    assert ("NOTE: this GZ does not resolve https://corveld.dc.example:8443 yet; corveladm on this "
            "headnode uses corveld's local socket until it does (fix the GZ resolver, dnsedge0 "
            "first)") in run.lines
    assert "  restarting corvelagent onto https://corvel-corveld1.dc.example:8443" in run.lines
    assert run.lines[-1] == f"survivor {SUCCESSOR_URL} {api.one('InfraZone', alias='corvel-corveld1')['id']}"

    assert api.call("fdb_grow").json["resolvers"] == ["192.168.250.53", "9.9.9.9"]
    spec = api.call("infra_zone_provision_create").json["spec"]
    token = api.call("certificate_bootstrap_token_create")
    assert list(token.json) == ["description", "zone", "zone_uuid"]
    assert token.json == {"description": "corvel-corveld1", "zone": "dc.example",
                          "zone_uuid": spec["zone_uuid"]}
    metadata = spec["customer_metadata"]
    assert metadata["corvel:certs_fetch_urls"] == (
        f"{FOUNDER_URL},https://corvel-corveld1.dc.example:8443")
    assert "cbt-one-shot" in metadata.values()
    assert "cbt-one-shot" not in run.out + dc.path("/.corvel-fake/calls.jsonl").read_text()
    assert json.loads(dc.path(CONFIG).read_text())["endpoint"] == "https://corveld.dc.example:8443"
    assert dc.path(AGENT_ENV).read_text().endswith(
        "CORVELAGENT_ENDPOINT=https://corvel-corveld1.dc.example:8443\n")
