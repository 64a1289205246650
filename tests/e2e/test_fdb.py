"""The control plane's database: its health, policy, transport and approvals."""

import pytest

from standins import new_id, timestamp


def test_status_summary_follows_the_record(cli, api):
    api.reply(
        "fdb_status_view",
        {
            "available": False,
            "redundancy_mode": "double",
            "coordinators_reachable": 3,
            "coordinators_total": 3,
            "quorum_reachable": False,
            "max_zone_failures_without_losing_availability": -1,
            "data_state": "healing",
            "data_moving": True,
            "machines": 3,
            "processes": 4,
            "recovery_state": "accepting_commits",
            "fault_domain_ha": {
                "state": "unverified",
                "reason": {"reason": "duplicate_coordinator_address", "address": "10.0.0.3:4500"},
                "coordinators_observed": 3,
                "coordinators_mapped": 2,
                "distinct_domains": 1,
            },
        },
    )
    assert cli("fdb status -o name --sort x").lines == [
        "FoundationDB cluster: UNAVAILABLE",
        "  redundancy    double",
        "  coordinators  3/3 reachable (NO QUORUM)",
        "  coordinator placement: unverified (reason=duplicate_coordinator_address, observed=3, "
        "mapped=2, domains=1)",
        "  fault tol.    tolerates -1 node failure(s) without losing availability",
        "  data          healing  (data moving)",
        "  topology      3 machine(s), 4 process(es)",
        "  recovery      accepting_commits",
    ]
    assert cli("fdb status -j").json["redundancy_mode"] == "double"


def test_status_with_nothing_optional_prints_four_lines(cli, api):
    api.reply("fdb_status_view", {"available": True, "quorum_reachable": True})
    assert cli("fdb status --zone elsewhere").lines == [
        "FoundationDB cluster: available",
        "  coordinators  0/0 reachable (quorum ok)",
        "  coordinator placement: evidence unavailable",
        "  topology      0 machine(s), 0 process(es)",
    ]


def test_status_failure_is_no_summary(cli, api):
    api.fail("fdb_status_view", 503, "below quorum")
    cli("fdb status").fails(1, "GET /v1/system/fdb/status")


def test_policy(cli, api):
    api.fail("control_plane_policy_view", 404, "no policy")
    assert cli("fdb policy get").out == "(no control-plane policy declared)\n"
    assert cli("fdb policy get -j").out == "null\n"
    api.restore()

    api.reply(
        "control_plane_policy_view",
        {"fault_tolerance": "sideways", "updated_at": "2026-01-02T03:04:05.5Z"},
    )
    assert cli("fdb policy get").out == (
        "fault tolerance  unknown\nupdated at       2026-01-02 03:04:05.500 UTC\n"
    )
    cli("fdb policy get -j --format yaml").fails(2)

    api.reply("control_plane_policy_update", {"fault_tolerance": "two-node"})
    assert cli("fdb policy set --fault-tolerance one-node -j").out == (
        "control-plane policy set: fault tolerance two-node\n"
    )
    assert api.call("control_plane_policy_update").json == {"fault_tolerance": "one-node"}
    cli("fdb policy set --fault-tolerance One-Node").fails(2)
    api.fail("control_plane_policy_update", 404, "gone")
    cli("fdb policy set --fault-tolerance none").fails(4, "PUT /v1/system/control-plane-policy")


def member(alias, address=None, tls=None, redeemed=True):
    return {"alias": alias, "address": address, "tls": tls, "certs_redeemed": redeemed}


def test_tls_status_lines(cli, api):
    api.reply(
        "fdb_tls_view",
        {
            "coordinators_tls": 3,
            "coordinators_plain": 2,
            "coordinator_addresses": ["10.0.0.3:4501:tls", "10.0.0.4:4500"],
            "members": [member("corvel-fdb0", "10.0.0.3:4501:tls", True), member("corvel-fdb1")],
            "client_count": 2,
            "client_issues": [{"name": "incorrect_cluster_file_contents", "description": "stale"}],
        },
    )
    assert cli("fdb tls status -o name").lines == [
        "FoundationDB transport: MIXED (3 TLS, 2 plaintext)",
        "  coordinators  10.0.0.3:4501:tls, 10.0.0.4:4500",
        "  members",
        "    corvel-fdb0          10.0.0.3:4501:tls      tls                  bundle redeemed",
        "    corvel-fdb1          -                      no process reported  bundle redeemed",
        "  clients       2 connected",
        "  client issue  incorrect_cluster_file_contents (): stale",
    ]
    cli("fdb tls enable").fails(1, "the cluster reports client issues")


def test_tls_enable_gates(cli, api):
    api.reply(
        "fdb_tls_view",
        {
            "coordinators_tls": 0,
            "coordinators_plain": 3,
            "members": [member("a", redeemed=False), member("b"), member("c", redeemed=False)],
            "client_issues": [{"name": "x", "description": "y"}],
        },
    )
    run = cli("fdb tls enable --yes --no-wait")
    run.fails(1, "member(s) without a redeemed DC certificate bundle: a, c;")
    assert run.out.startswith("FoundationDB transport: plaintext\n")

    api.reply("fdb_tls_view", {"coordinators_tls": 3, "members": [member("a")]})
    lines = cli("fdb tls enable -j").lines
    assert lines[:7] == [
        "FoundationDB transport: TLS",
        "  coordinators  -",
        "  members",
        "    a                    -                      no process reported  bundle redeemed",
        "  clients       0 connected",
        "  client issues none",
        "every coordinator seat is already on TLS.",
    ]
    assert lines[7] == "" and lines[8].startswith("The cluster is READY")
    assert lines[10] == "    tools/fdb-tls-cutover.sh preflight   # re-check readiness"
    assert api.changes() == []


def test_approvals_list_newest_first(cli, api):
    for hours, consumed in ((-3, True), (-1, False)):
        api.add(
            "FdbTopologyApproval",
            created_at=timestamp(hours=hours),
            expires_at=timestamp(hours=hours - 1),
            plan_hash="ab" * 32,
            consumed_at=timestamp(hours=hours) if consumed else None,
        )
    rows = cli("fdb approvals ls").rows
    assert [row["CONSUMED"] for row in rows] == ["no", "yes"]
    assert rows[0]["PLAN"] == "ab" * 6 and rows[0]["EXPIRES"] == "2h ago"
    cli("fdb approvals list --output nosuch", env={"CORVELADM_API_KEY": None}).fails(2)


def window(**fields):
    return {"expires_at": "2026-12-21T16:38:10.9Z", "opened_at": "2026-12-21T15:38:10Z",
            "opened_by": "ann", **fields}


def test_standing_windows(cli, api):
    api.reply("fdb_standing_approval_update", window(operation="dorva_grow"))
    assert cli("fdb approvals standing open --operation dorva-grow --expires-in +7200").out == (
        "standing approval open for dorva-grow: expires 2026-12-21T16:38:10Z, budget unlimited\n"
    )
    assert api.call("fdb_standing_approval_update").json == {
        "operation": "dorva_grow",
        "expires_in_secs": 7200,
    }
    cli("fdb approvals standing open --operation dorva_grow").fails(2)

    api.reply("fdb_standing_approval_view", window(operation="grow", remaining_count=0))
    assert cli("fdb approvals standing show --operation grow").out == (
        "operation grow: opened by ann at 2026-12-21T15:38:10Z, expires 2026-12-21T16:38:10Z, "
        "budget 0\n"
    )
    api.fail("fdb_standing_approval_view", 404, "none open")
    assert cli("fdb approvals standing show --operation dorva-grow").out == (
        "(no standing window open for dorva-grow)\n"
    )
    assert api.calls("fdb_standing_approval_view")[-1].path.endswith("/standing/dorva_grow")
    assert cli("fdb approvals standing show --operation grow -j").out == "null\n"

    api.reply("fdb_standing_approval_delete", None, status=204)
    assert cli("fdb approvals standing close --operation dorva-grow").out == (
        "standing approval closed for dorva-grow\n"
    )
    api.restore("fdb_standing_approval_delete")
    api.fail("fdb_standing_approval_delete", 500, "broken")
    cli("fdb approvals standing close --operation grow").fails(
        1, "DELETE /v1/system/fdb/approvals/standing/{operation}"
    )


@pytest.mark.parametrize("words", ["fdb policy", "fdb approvals standing", "fdb tls"])
def test_branches_need_a_command(cli, words):
    cli(words).fails(2)


def test_decommission_shows_the_plan_and_asks(cli, api):
    member = api.add("InfraZone", alias="corvel-fdb1", kind="fdb")
    api.reply(
        "fdb_decommission_plan",
        {
            "zone_uuid": member["id"],
            "plan_hash": "h1",
            "members": [
                {"alias": "corvel-fdb0", "zone_uuid": new_id(), "control_ip": "10.0.0.3"},
                {"alias": "corvel-fdb1", "zone_uuid": member["id"]},
            ],
        },
    )
    cli("fdb decommission corvel-fdb1").fails(2, "pass --yes to confirm")
    assert api.calls("fdb_approval_create") == []

    terminal = cli.pty("fdb decommission corvel-fdb1")
    terminal.expect("Approve this plan and retire the member?").line("")
    terminal.expect("aborted; nothing approved, nothing started")
    terminal.wait().ok()
    assert api.calls("fdb_approval_create") == api.calls("fdb_decommission") == []

    run = cli("fdb decommission corvel-fdb1 --yes --no-wait")
    assert run.lines[:7] == [
        "fdb decommission plan:",
        f"  RETIRE      corvel-fdb1 ({member['id']})",
        "  policy      fault tolerance (undeclared)",
        "  members     2",
        "    corvel-fdb0          10.0.0.3",
        "    corvel-fdb1          -  << retires",
        "  plan hash   h1",
    ]
    assert api.call("fdb_approval_create").json == {"operation": "decommission", "plan_hash": "h1"}
    assert api.call("fdb_decommission").json == {"zone_uuid": member["id"]}
    assert run.lines[-1].startswith("watch with: corveladm operation show ")


def test_grow_approves_the_hash_it_was_shown(cli, api):
    cn = api.add("CnView", hostname="cn-b")
    api.reply(
        "fdb_grow_plan",
        {"plan_hash": "h2", "policy_fault_tolerance": "one-node", "alias": "corvel-fdb2",
         "control_ip": "10.0.0.5", "target_cn_uuid": cn["server_uuid"], "ram_mb": 4096,
         "cpu_cap": 200, "quota_gb": 20, "target_coordinators": 3, "members": []},
    )
    run = cli("fdb grow --cn cn-b --ip 10.0.0.5 --alias corvel-fdb2 --target-coordinators 3 --yes")
    assert run.lines[:7] == [
        "fdb grow plan:",
        "  policy      fault tolerance one-node",
        "  members     0",
        f"  new member  corvel-fdb2 @ 10.0.0.5 on CN {cn['server_uuid']}",
        "  sizing      4096 MiB ram / 200 cpu-cap / 20 GiB quota",
        "  target      3 coordinators",
        "  plan hash   h2",
    ]
    assert api.call("fdb_approval_create").json == {"operation": "grow", "plan_hash": "h2"}
    sent = api.call("fdb_grow").json
    assert sent == api.call("fdb_grow_plan").json
    assert sent["target_cn_uuid"] == cn["server_uuid"] and "target_redundancy" not in sent
    assert run.lines[-1].endswith(": succeeded")
    cli("fdb grow --cn cn-b --ip 10.0.0.300").fails(2)


MEMBER = "11111111-2222-4333-8444-555555555555"
CONSUMER = "11111111-2222-4333-8444-666666666666"


@pytest.mark.parametrize("snapshot, flags, outcome", [
    ({"members": [{"zone": MEMBER, "alias": "corvel-fdb0", "control_ip": "10.0.0.5"}],
      "consumers": [{"zone": CONSUMER, "alias": "corvel-corveld0", "admin_ip": "10.0.0.22"}]},
     "-j", 0),
    ({"members": []}, "-j", "topology snapshot lists no members"),
    ({"members": [{"zone": MEMBER, "alias": "corvel-fdb0"}]}, "", "member corvel-fdb0 has no "
                                                                  "control IP"),
    ({"members": [{"zone": MEMBER, "alias": "corvel-fdb0", "control_ip": "10.0.0.5"}]}, "",
     "refusing host work"),
])
def test_a_preflight_snapshot_is_read_before_the_host_is_needed(cli, api, snapshot, flags,
                                                                 outcome):
    path = cli.file("topology.json", {"generated_at": "2026-01-01T00:00:00Z",
                                      "fdbcli_zone": MEMBER, "consumers": [], **snapshot})
    run = cli(f"fdb tls preflight --topology {path} {flags}")
    assert run.err.startswith(f"   loading topology snapshot {path} (corveld not consulted)\n")
    if outcome == 0:
        assert run.json["tls_coordinators"] == ["10.0.0.5:4501:tls"]
        assert run.json["members"][0]["location"] == "local"
        # A consumer stored without a role is shown with an empty one.
        assert run.json["consumers"] == [{"zone": CONSUMER, "alias": "corvel-corveld0",
                                          "role": "", "location": "10.0.0.22"}]
    else:
        run.fails(1, outcome)
    assert not api.calls()
