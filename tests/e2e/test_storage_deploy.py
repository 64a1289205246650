"""`storage deploy`: plans read, checked and hashed; deployments applied, reported, exported."""

import hashlib
import os
import time
import tomllib

import pytest

from standins import timestamp

CN = ["11111111-1111-1111-1111-111111111111", "22222222-2222-2222-2222-222222222222",
      "33333333-3333-3333-3333-333333333333"]

PLAN = f"""version = 2

[cluster]
name = "east"
region = "dc-1"
image_uuid = "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d"
replication = 3
s3_endpoint = "https://s3.example"
allow_insecure_s3_endpoint = false
require_fdb_ha = true

[control_network]
nic_tag = "admin"
netmask = "255.255.255.0"
gateway = "10.0.0.1"
resolvers = ["10.0.0.2", "10.0.0.3"]
""" + "".join(f"""
[[node]]
node_id = {i}
rack = "r{i}"
cn_uuid = "{CN[i - 1]}"
control_ip = "10.0.0.1{i}"
peer_ip = "10.0.0.1{i}"
""" for i in (1, 2, 3))

# The same values written otherwise: comments, tables and keys in another order, upper-case uuid
# digits, inline tables, an explicit default and an omitted one.
REWRITTEN = f"""# edited by hand
version = 2
node = [
  {{ rack = "r1", node_id = 1, cn_uuid = "{CN[0].upper()}", control_ip = "10.0.0.11", peer_ip = "10.0.0.11" }},
  {{ node_id = 2, rack = "r2", cn_uuid = "{{{CN[1]}}}", control_ip = "10.0.0.12", peer_ip = "10.0.0.12" }},
  {{ node_id = 3, rack = "r3", cn_uuid = "{CN[2].replace('-', '')}", control_ip = "10.0.0.13", peer_ip = "10.0.0.13" }},
]

[control_network]
resolvers = ["10.0.0.2", "10.0.0.3"]   # two
vlan_id = 0
gateway = "10.0.0.1"
netmask = "255.255.255.0"
nic_tag = "admin"

[cluster]
require_fdb_ha = true
name = "east"
region = "dc-1"
image_uuid = "0A2B4C6D-8E9F-4A1B-8C2D-3E4F5A6B7C8D"
replication = 3
s3_endpoint = "https://s3.example"
"""


@pytest.fixture
def plan(cli):
    cli.file("plan.toml", PLAN)
    return "plan.toml"


def revision_of(cli, text):
    cli.file("other.toml", text)
    return cli("storage deploy plan --file other.toml -j").json["revision"]


def test_plan_shows_the_summary_and_a_revision_of_the_compact_text(cli, plan):
    compact = PLAN.replace('resolvers = ["10.0.0.2", "10.0.0.3"]', "resolvers = [\"10.0.0.2\", \"10.0.0.3\"]")
    revision = hashlib.sha256(compact.encode()).hexdigest()
    assert cli("storage deploy plan --file", plan).lines == [
        "Dorvad deployment plan: east",
        "  version:  2",
        f"  revision: {revision}",
        "  RF:       3",
        "  image:    0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d",
        "  S3 VIP:   https://s3.example",
        "  FDB HA:   true",
        "  control:  nic-tag=admin vlan=0 netmask=255.255.255.0 gateway=10.0.0.1 "
        "resolvers=10.0.0.2,10.0.0.3",
        "  storage:  shared with control network",
    ] + [f"  node {i} rack=r{i} cn={CN[i - 1]} control=10.0.0.1{i} peer=10.0.0.1{i}"
         for i in (1, 2, 3)]

    document = cli("storage deploy plan --file", plan, "-j").json
    assert list(document) == sorted(document) and document["storage_network"] is None
    assert document["nodes"][0] == {"cn_uuid": CN[0], "control_ip": "10.0.0.11", "node_id": 1,
                                    "peer_ip": "10.0.0.11", "rack": "r1"}
    assert revision_of(cli, REWRITTEN) == revision
    assert revision_of(cli, PLAN.replace('"r3"', '"r4"')) != revision
    cli("storage deploy plan --file", plan, "-j -H").fails(2)


def test_a_malformed_plan_is_shown_where_it_lies(cli):
    cli.file("plan.toml", PLAN.replace("replication = 3", "replication = \"3\""))
    assert cli("storage deploy plan --file plan.toml").fails(1).err.splitlines() == [
        "corveladm storage deploy plan: error (Error): TOML parse error at line 7, column 15",
        "  |",
        '7 | replication = "3"',
        "  |               ^^^",
        'invalid type: string "3", expected u32',
        "  while: parsing deployment plan plan.toml",
    ]
    cli("storage deploy plan --file absent.toml").fails(1, "reading deployment plan absent.toml")


@pytest.mark.parametrize("edit, message", [
    (("version = 2", "version = 1"), "Dorvad deployment plan version 1 is obsolete; use version 2 "
     "with explicit control and peer addresses"),
    (("version = 2", "version = 3"), "unsupported Dorvad deployment plan version 3 (expected 2)"),
    (('name = "east"', 'name = "  "'), "cluster.name must not be empty"),
    (('nic_tag = "admin"', 'nic_tag = "ad-min"'), "control_network.nic_tag must contain only ASCII "
     "letters, digits, or underscores"),
    (('netmask = "255.255.255.0"', 'netmask = "255.0.255.0"'),
     "control_network.netmask must be a contiguous IPv4 netmask"),
    (("replication = 3", "replication = 2"), "cluster.replication = 2 is refused"),
    (("replication = 3", "replication = 5"), "cluster.replication must be at least 3 and no "
     "greater than the declared node count"),
    (("node_id = 3", "node_id = 2"), "node.node_id values must be sorted in strictly increasing "
     "order"),
    (('"https://s3.example"', '"http://s3.example"'), "cluster.s3_endpoint must use HTTPS unless"),
    (('"r3"', '"r 3"'), "node.rack must contain only ASCII letters, digits"),
    (('peer_ip = "10.0.0.13"', 'peer_ip = "10.0.0.14"'),
     "single-network node.control_ip and node.peer_ip must match"),
])
def test_validation_names_the_first_broken_rule(cli, api, edit, message):
    cli.file("plan.toml", PLAN.replace(*edit, 1))
    cli("storage deploy plan --file plan.toml").fails(1, message)
    cli("storage deploy apply --file plan.toml").fails(1, message)
    assert not api.calls()


@pytest.mark.parametrize("endpoint, allowed", [
    ("http://10.1.2.3:9000", True),
    ("http://172.32.0.1", False),
    ("http://10.0.0.12:7443", True),
    ("http://10.0.0.12:7444", True),     # private on any port
    ("http://8.8.8.8:7443", False),
    ("ftp://10.1.2.3", False),
])
def test_an_insecure_endpoint_needs_the_switch_and_a_private_or_peer_address(cli, endpoint,
                                                                              allowed):
    text = PLAN.replace("https://s3.example", endpoint)
    cli.file("plan.toml", text.replace("allow_insecure_s3_endpoint = false",
                                       "allow_insecure_s3_endpoint = true"))
    run = cli("storage deploy plan --file plan.toml")
    assert run.code == (0 if allowed else 1), run.err
    if allowed:
        assert "  S3 mode:  INSECURE HTTP" in run.lines
    cli.file("plan.toml", text)
    cli("storage deploy plan --file plan.toml").fails(1, "must use HTTPS")


def add_cns(api, **fields):
    for uuid in CN:
        api.add("CnView", server_uuid=uuid, state="approved", last_seen=timestamp(), **fields)


def test_apply_checks_the_compute_nodes_then_submits(cli, api, plan):
    api.add("CnView", server_uuid=CN[0], state="approved", last_seen=timestamp())
    cli("storage deploy apply --file", plan).fails(1, f"selected CN {CN[1]} is not registered")
    api.add("CnView", server_uuid=CN[1], state="setting_up", last_seen=timestamp())
    cli("storage deploy apply --file", plan).fails(1, f"selected CN {CN[1]} is not approved")
    api.one("CnView", server_uuid=CN[1])["state"] = "approved"
    api.add("CnView", server_uuid=CN[2], state="approved", last_seen=timestamp(seconds=-121))
    cli("storage deploy apply --file", plan).fails(
        1, f"selected CN {CN[2]} has no active agent heartbeat")
    cli("storage deploy apply --file", plan, "-j -H").fails(2)
    assert not api.changes()

    api.one("CnView", server_uuid=CN[2])["last_seen"] = timestamp()
    api.reply("dorvad_deployment_create",
              {"name": "east", "state": "provisioning", "apply_disposition": "created"}, status=201)
    run = cli("storage deploy apply --file", plan).ok()
    body = api.call("dorvad_deployment_create").json
    assert body["nodes"][0] == {"admin_port": 7101, "cn_uuid": CN[0], "control_ip": "10.0.0.11",
                                "node_id": 1, "peer_ip": "10.0.0.11", "rack": "r1"}
    assert body["control_network"]["vlan_id"] == 0 and body["plan_version"] == 2
    assert "storage_network" not in body and body["allow_below_policy"] is False
    assert run.lines[0].startswith("Dorvad deployment east creation started (id ")


def deployment(api, **fields):
    nodes = [{"node_id": i, "rack": f"r{i}", "cn_uuid": cn, "control_ip": f"10.0.0.1{i}",
              "peer_ip": f"10.0.0.1{i}"} for i, cn in zip((5, 2, 9), CN)]
    values = {"name": "east", "region": "dc-1", "replication": 3,
              "image_uuid": "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d",
              "s3_endpoint": "https://s3.example", "require_fdb_ha": True,
              "control_network": {"nic_tag": "admin", "netmask": "255.255.255.0",
                                  "resolvers": ["10.0.0.2", "10.0.0.3"]},
              "nodes": nodes}
    return api.add("DorvadDeploymentView", **{**values, **fields})


def test_export_writes_an_editable_plan_with_the_same_revision(cli, api):
    deployment(api)
    text = cli("storage deploy export east").out
    assert 'resolvers = [\n    "10.0.0.2",\n    "10.0.0.3",\n]\n' in text
    plan = tomllib.loads(text)
    assert [node["node_id"] for node in plan["node"]] == [2, 5, 9]
    assert "vlan_id" not in plan["control_network"] and "storage_network" not in plan

    cli("storage deploy export east --file exported.toml").ok()
    assert (cli.home / "exported.toml").read_text() == text
    # The plan that asked for it, written by hand, has the revision of the export.
    by_hand = PLAN.replace("allow_insecure_s3_endpoint = false\n", "")
    for old, new in (("node_id = 1", "node_id = 5"), ("node_id = 3", "node_id = 9"),
                     ('"r1"', '"r5"'), ('"r3"', '"r9"'),
                     ('"10.0.0.11"', '"10.0.0.15"'), ('"10.0.0.13"', '"10.0.0.19"'),
                     ('gateway = "10.0.0.1"\n', "")):
        by_hand = by_hand.replace(old, new)
    fifth, second, ninth = by_hand.split("[[node]]")[1:]
    by_hand = by_hand.split("[[node]]")[0] + "[[node]]".join(["", second, fifth, ninth])
    assert revision_of(cli, by_hand) == revision_of(cli, text)

    cli("storage deploy export west --file exported.toml").fails(
        1, "no Dorvad deployment named `west`")
    assert (cli.home / "exported.toml").read_text() == text
    cli("storage deploy export east --file no/such/dir/plan.toml").fails(
        1, "writing deployment export no/such/dir/plan.toml")


def test_an_export_removes_what_a_killed_export_left(cli, api):
    deployment(api)
    left = cli.home / "exported.toml.0123456789abcdef.tmp"
    left.write_text("half a plan")
    os.utime(left, (time.time() - 3600, time.time() - 3600))
    cli("storage deploy export east --file exported.toml").ok()
    assert sorted(path.name for path in cli.home.glob("exported.toml*")) == ["exported.toml"]


def test_export_of_a_single_copy_deployment_warns_on_standard_error(cli, api):
    deployment(api, replication=1)
    run = cli("storage deploy export east").ok()
    assert run.err == ("WARNING: exported RF1 Dorvad deployment cannot be reapplied until edited "
                       "to at least three members and RF3\n")
    assert tomllib.loads(run.out)["cluster"]["replication"] == 1


def test_status_reports_the_desired_and_observed_state(cli, api):
    deployment(api, state="active", plan_version=2, state_reason="waiting\x1b",
               fdb_ha_evidence={"state": "certified", "coordinators": [], "distinct_domains": 3},
               allow_insecure_s3_endpoint=True)
    lines = cli("storage deploy status east").lines
    assert lines[0].endswith("plan-v=2 desired=active effective-members=3 effective-rf=3 "
                             "observed-healthy=0/0 S3 VIP=https://s3.example; reason=waiting?")
    assert lines[1:] == [
        "  FDB HA policy: required",
        "  FDB HA evidence: certified (0 coordinators, 3 domains)",
        "  control: nic-tag=admin vlan=0 netmask=255.255.255.0 gateway=- "
        "resolvers=10.0.0.2,10.0.0.3",
        "  storage: shared with control network",
        "Per-node health was not reported by the control plane",
        "WARNING: S3 endpoint is explicit insecure HTTP",
    ]
    cli("storage deploy status west").fails(1, "no Dorvad deployment named `west`")


def test_replace_sends_the_members_new_placement(cli, api, plan):
    found = deployment(api)
    cli(f"storage deploy replace --file {plan} --node-id 7").fails(
        1, "plan does not contain node_id 7")
    assert not api.calls()
    api.reply("dorvad_deployment_replace", {**found, "state": "replacing"})
    assert cli(f"storage deploy replace --file {plan} --node-id 2").lines == [
        f"Dorvad replacement accepted for east node 2 (deployment {found['id']}, state: "
        "replacing)"]
    call = api.call("dorvad_deployment_replace")
    assert call.path == f"/v1/storage/deployments/{found['id']}/replace"
    assert call.json == {"cn_uuid": CN[1], "control_ip": "10.0.0.12", "node_id": 2,
                         "peer_ip": "10.0.0.12", "rack": "r2"}


def test_status_and_apply_show_a_pending_reconfiguration(cli, api, plan):
    change = {"kind": "scale_down", "operation_id": "0f0f0f0f-0000-4000-8000-000000000001",
              "phase": "draining", "source_member_count": 4, "source_replication": 3,
              "target_member_count": 3, "target_replication": 3, "target_plan_hash": "ab12",
              "nodes": [{"node_id": 4, "phase": "pending"}],
              "scale_down": {"retiring_node_id": 4, "one_way": True, "writes_fenced": False,
                             "drain_observers": [1, 2], "membership_removed_observers": []}}
    status = {"node_id": 2, "rack": "r2", "cn_uuid": CN[1], "control_ip": "10.0.0.12",
              "peer_ip": "10.0.0.12", "role": "current", "desired_state": "serving",
              "provision_state": "completed", "membership_state": "present",
              "observed_health": "healthy"}
    found = deployment(api, state="active", reconfiguration=change, node_statuses=[status],
                       fdb_ha_evidence={"state": "unverified", "reason": {"reason": "fdb_unavailable"},
                                        "coordinators_observed": 1, "coordinators_mapped": 0,
                                        "distinct_domains": 0})
    lines = cli("storage deploy status east").lines
    assert "observed-healthy=1/1" in lines[0]
    assert lines[2:4] == [
        "  FDB HA evidence: unverified (reason=fdb_unavailable, observed=1, mapped=0, domains=0)",
        "WARNING: FoundationDB fault-domain HA is required but is not currently verified "
        "(reason=fdb_unavailable)",
    ]
    assert lines[6:10] == [
        "  pending TOML target: kind=scale_down operation=0f0f0f0f-0000-4000-8000-000000000001 "
        "phase=draining effective 4 member(s)/RF=3 -> target 3 member(s)/RF=3 target-plan=ab12",
        "    add-node=4 phase=pending zone=- provision-job=- failure=-",
        "    retire-node=4 one-way=true write-fenced=false drain-observers=1,2 removal-observers=",
        "      teardown-job=- zone-destroyed=-",
    ]
    assert lines[10] == (
        f"  node=2 rack=r2 cn={CN[1]} control=10.0.0.12 peer=10.0.0.12:7101 role=current "
        "desired=serving zone=- zone-state=- provision-job=- provision-state=completed "
        "membership=present health=healthy")

    add_cns(api)
    api.reply("dorvad_deployment_create",
              {**found, "apply_disposition": "reconfiguration_started"}, status=201)
    assert cli("storage deploy apply --file", plan).lines == [
        "Dorvad deployment east TOML scale-down started (operation "
        "0f0f0f0f-0000-4000-8000-000000000001, effective 4/RF=3 -> target 3/RF=3, "
        "phase=draining)"]
