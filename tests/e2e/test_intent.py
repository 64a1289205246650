"""The cluster intent: reading it, and the road from a changed document to convergence."""

import json

import pytest

from standins import new_id
from standins.admin.intent import commit_intent

ANSWERS = {"network": {"mtu": 1500, "ntp": ["pool"]}, "dns": {"zone": "a.example"}}
NO_TERMINAL = "read confirmation (non-interactive runs need --yes)"


@pytest.fixture
def active(api):
    return commit_intent(api, ANSWERS, {"hostname": "founder"})


@pytest.fixture
def candidate(cli, active):
    cli.file("new.json", {**ANSWERS, "site": "b"})


@pytest.fixture
def proposal(api, active):
    return api.add("ClusterIntentProposal", base_revision=1, canonical_answers={"site": "b"})


def test_a_change_travels_from_export_to_convergence(cli, api, active):
    old = active["answers_fingerprint"]
    assert cli("intent export --out site.json").lines == [f"wrote revision 1 ({old}) to site.json"]

    answers = json.loads((cli.home / "site.json").read_text())
    answers["network"] = {"mtu": 9000, "lacp": True}
    cli.file("site.json", answers)
    proposed = cli("intent propose --answers site.json --yes").lines

    proposal = api.one("ClusterIntentProposal")
    id, new = proposal["id"], proposal["answers_fingerprint"]
    assert api.call("cluster_intent_plan").json == {"answers": answers}
    assert proposed[0].startswith("facts: committed snapshot (")
    assert proposed[1:] == [
        f"plan {proposal['plan_hash'][:12]} for {new}",
        "",
        "changes against revision 1:",
        "  ~ /network/mtu: 1500 -> 9000",
        '  - /network/ntp: ["pool"]',
        "  + /network/lacp: true",
        "",
        f"fingerprint: {old} -> {new}",
        "",
        f"proposal {id} created (base revision 1)",
        f"approve with: corveladm intent approve {id}",
    ]
    assert cli("intent proposals").lines[1].endswith("  pending")

    terminal = cli.pty("intent approve", id[:8])
    terminal.expect("Approve this proposal and converge toward it?").line("y")
    terminal.wait().ok()
    assert terminal.text.splitlines()[-8:] == [
        f"revision 2 active ({new})",
        "  reconciler woken; watching its step log",
        "  dns-zone           satisfied",
        "  certificates       satisfied",
        "  channel-publish    in_flight",
        "  channel-publish    satisfied",
        "",
        "== converge complete: intent revision 2 at fixed point ==",
    ]

    assert cli("intent export").json == answers
    assert cli("intent export --revision 1").json == ANSWERS
    assert cli("intent proposals").lines[1].endswith("  approved as revision 2")
    cli("intent approve --yes", id).fails(1, "was already approved as revision 2")


def test_show_and_revisions(cli, api, active):
    api.update(active, answers_fingerprint="first", imported_at="2026-03-01T08:00:00.250Z")
    commit_intent(api, {}, answers_fingerprint="second\x1b", config_version="1")

    assert cli("intent show").lines[0] == "revision:        2 (active)"
    assert cli("intent show --revision 1").lines == [
        "revision:        1",
        "fingerprint:     first",
        "imported at:     2026-03-01 08:00:00.250 UTC",
        "config version:  -",
        f"answers hash:    {active['answers_hash']}",
        f"plan hash:       {active['plan_hash']}",
        f"facts hash:      {active['facts_hash']}",
        f"founder:         {active['founder_server_uuid']}",
    ]
    assert cli("intent show -j").json["revision"] == 2
    assert cli("intent revisions").lines == [
        "REVISION   FINGERPRINT                   IMPORTED AT                VERSION",
        "2          second?                       2026-01-02T03:04:05+00:00  1",
        "1          first                         2026-03-01T08:00:00.250+00:00  -",
    ]
    cli("intent show --revision 99").fails(1, "cluster intent revision 99 does not exist")


def test_a_cluster_without_an_intent(cli):
    assert cli("intent revisions").lines == ["(no committed cluster intent)"]
    assert cli("intent proposals").lines == ["(no cluster intent proposals)"]
    assert cli("intent proposals -j").json == []

    cli.file("kept.json", "precious")
    cli("intent export --out kept.json").fails(1, "no committed cluster intent: ")
    assert (cli.home / "kept.json").read_text() == "precious"


def test_export_replaces_a_longer_file_or_says_why_not(cli, active):
    cli.file("site.json", "x" * 4096)
    cli("intent export --format yaml --out site.json").ok()
    expected = json.dumps(ANSWERS, indent=2, sort_keys=True) + "\n"
    assert (cli.home / "site.json").read_text() == expected

    assert cli("intent export --out missing/site.json").fails(1, "write missing/site.json").out == ""


@pytest.mark.parametrize(
    "flags, code, text",
    [
        ("--answers same.json", 0, "no changes against revision 1; nothing to propose"),
        ("--answers new.json --dry-run --yes", 0, "\n\n--dry-run: nothing proposed\n"),
        ("--answers new.json", 1, NO_TERMINAL),
        ("--answers missing.json --yes", 1, "read missing.json"),
        ("--answers new.json --facts broken.json --yes", 1, "broken.json is not valid JSON"),
    ],
)
def test_runs_that_propose_nothing(cli, api, candidate, flags, code, text):
    cli.file("same.json", ANSWERS)
    cli.file("broken.json", "{} {}")

    run = cli(f"intent propose {flags}")
    assert run.code == code
    assert text in (run.err if code else run.out)
    assert not api.calls("cluster_intent_proposal_create")


def test_only_error_findings_block(cli, api, candidate):
    finding = {"code": "net/mtu", "path": "/network", "message": "odd\nforged"}
    api.state.intent_findings = [{**finding, "severity": "warning"}]
    cli.file("facts.json", {"hostname": "fresh"})

    run = cli("intent propose --answers new.json --facts facts.json --yes")
    assert run.lines[0] == "facts: facts.json"
    assert run.lines[2] == "  warning net/mtu at /network: odd?forged"
    assert api.call("cluster_intent_proposal_create").json["facts_snapshot"] == {"hostname": "fresh"}

    api.forget_calls()
    api.state.intent_findings += [{**finding, "severity": "error"}] * 2
    run = cli("intent propose --answers new.json --yes")
    run.fails(1, "2 blocking finding(s); nothing proposed")
    assert run.out.endswith("  error   net/mtu at /network: odd?forged\n")
    assert not api.calls("cluster_intent_proposal_create")


@pytest.mark.parametrize(
    "op, status, text",
    [
        ("plan", 400, "the server refused to plan the document (400): Error { error_code: "),
        ("proposal_create", 403, "the server refused the proposal (403): Error { error_code: "),
        ("proposal_create", 409, "the committed intent moved past revision 1 while you edited"),
    ],
)
def test_refused_proposals(cli, api, candidate, op, status, text):
    api.fail(f"cluster_intent_{op}", status)
    cli("intent propose --answers new.json --yes").fails(1, text)


def test_a_revision_that_comes_in_between_is_pointed_out(cli, api, candidate):
    def overtaken(call):
        commit_intent(api, {"theirs": True})
        return call.proceed()

    api.on("cluster_intent_plan", overtaken)
    run = cli("intent propose --answers new.json --yes").ok()
    assert "WARNING: revision 2 became active meanwhile" in run.err


def test_the_default_answer_is_no(cli, api, candidate, proposal):
    terminal = cli.pty("intent propose --answers new.json")
    terminal.expect("Propose this configuration as the successor to revision 1?").line("")
    terminal.expect("aborted; nothing proposed").wait().ok()

    terminal = cli.pty("intent approve", proposal["id"])
    terminal.expect("converge toward it?").line("")
    terminal.expect("aborted; nothing approved").wait().ok()

    cli("intent approve", proposal["id"]).fails(1, NO_TERMINAL)
    assert [call.op for call in api.changes()] == ["cluster_intent_plan"]


def test_approving_without_a_watch(cli, api, proposal):
    assert cli("intent approve --yes --no-wait", proposal["id"]).lines == [
        f"proposal:     {proposal['id']}",
        f"fingerprint:  {proposal['answers_fingerprint']}",
        "base:         revision 1",
        f"plan hash:    {proposal['plan_hash']}",
        "proposed at:  2026-01-02 03:04:05 UTC",
        f"revision 2 active ({api.one('ClusterIntent', revision=2)['answers_fingerprint']})",
        "convergence continues server-side; watch with: corveladm setup converge",
    ]
    assert not api.calls("converge_wake")


def test_unknown_and_stale_proposals(cli, api, proposal):
    cli("intent approve --yes", new_id()).fails(1, "no proposal ")
    cli("intent approve --yes latest").fails(3)

    commit_intent(api, {})
    run = cli("intent approve --yes", proposal["id"])
    run.fails(1, "the committed intent moved past revision 1; re-propose against the new revision")
    assert "WARNING: the active revision is 2 — this proposal's base is stale" in run.out


def test_the_watch_renews_a_token_that_expires(cli, api, proposal):
    cli.sign_in()

    def expire(call):
        tokens = cli.config["tokens"]
        api.tokens.remove(tokens["access_token"])
        cli.configure(tokens={**tokens, "access_expires_at": "2020-01-01T00:00:00Z"})
        api.state.converge_steps_done = 99
        return call.proceed()

    api.on("converge_wake", expire)
    lines = cli("intent approve --yes", proposal["id"]).lines

    assert lines.count("  operator token renewed mid-watch") == 1
    assert lines[-1] == "== converge complete: intent revision 2 at fixed point =="
    assert api.calls("converge_status_view")[-1].bearer == cli.config["tokens"]["access_token"]
