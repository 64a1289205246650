"""The audit log and its hash chain."""

ID = "3f2a9c1e-0000-4000-8000-00000000000a"

ACTORS = {
    "root 3f2a9c1e": {"kind": "operator", "user_id": ID, "is_root": True},
    "operator 3f2a9c1e": {"kind": "operator", "user_id": ID, "is_root": False},
    "api-key 3f2a9c1e": {"kind": "api_key", "key_id": ID},
    "identity 3f2a9c1e": {"kind": "identity", "user_id": ID},
    "workload billing-export": {"kind": "workload", "client_id": "billing-export"},
    "anonymous": {"kind": "anonymous"},
    "system": {"kind": "system"},
}


def test_list_and_show(cli, api):
    events = [api.add("AuditEvent", actor=actor, action="login") for actor in ACTORS.values()]

    assert cli("audit ls -H --output actor").lines == list(ACTORS)
    assert cli("audit list --after-seq 5 --limit 1 -l").out.split()[9:] == [
        *("6", "2026-01-02T03:04:05Z", "anonymous", "login", "-", "allow", '{"kind":"success"}'),
        *("-", events[5]["hash"][:12]),
    ]
    assert [call.query for call in api.calls()] == [{}, {"after_seq": "5", "limit": "1"}]

    assert cli("audit show 2").json["hash"] == events[1]["hash"]
    assert cli("audit show 2 --format yaml").lines[0] == "action: login"
    cli("audit show 99").fails(4, "get audit event")


def test_a_broken_chain_fails_in_every_format(cli, api):
    assert cli("audit verify").lines == ["OK: verified up to seq 0"]

    events = [api.add("AuditEvent") for _ in range(3)]
    head = f"head: seq=3 hash={events[2]['hash']}"
    assert cli("audit verify --from 1 --to 3").lines == ["OK: verified up to seq 3", head]
    assert [call.query for call in api.calls()] == [{}, {"from": "1", "to": "3"}]

    events[0]["hash"] = "tampered"
    for flags, verdict in [
        ("", f"MISMATCH at seq 2: prev_hash does not match\n{head}\n"),
        ("--json", '"Mismatch": {'),
        ("--format yaml", "outcome: !Mismatch\n"),
    ]:
        run = cli(f"audit verify {flags}")
        run.fails(1, "audit chain does not verify at seq 2: prev_hash does not match")
        assert verdict in run.out
