"""`metering billing`."""

import json

import pytest
from standins import Refusal

SILO, TENANT, OTHER = (f"0000000{n}-0000-4000-8000-000000000000" for n in (1, 2, 3))
AT, STAMP, SHOWN = "2025-03-01T14:00:00Z", "2025-03-01T14:00:00+00:00", "2025-03-01 14:00:00 UTC"
KEY = "pv\\5ecre7"  # Quoting changes it.
ROOT = "/v1/system/metering/billing"

RESOLVE = f"export resolve-hold {SILO} --hour {AT} --accept-observed --reason outage"
HOLD = {"accept_observed": True, "hour": AT, "reason": "outage"}
POLICY = f"export policy set {SILO} --incomplete-action"


@pytest.fixture
def billing(cli):
    return lambda words, *more, **how: cli(f"metering billing {words}", *more, **how)


@pytest.mark.parametrize(
    "command, route, body, context",
    [
        (f"show {SILO}", "GET ", None, "show billing connection"),
        (f"enable {SILO}", "POST /enable", None, "enable billing connection"),
        (f"disable {SILO}", "POST /disable", None, "disable billing connection"),
        (f"test {SILO}", "POST /test", None, "test billing connection"),
        (f"set {SILO} --billing-endpoint x", "PATCH ", {"endpoint": "x"}, "set billing connection"),
        (f"reset {SILO} --yes --force", "POST /reset", {"force": True}, "reset billing provider"),
        (f"catalog show {SILO}", "GET /catalog", None, "show billing catalog"),
        (f"export status {SILO}", "GET /export", None, "show billing export"),
        (f"export disable {SILO}", "POST /export/disable", None, "disable billing export"),
        (f"export exceptions {SILO}", "GET /export/exceptions", None, "list billing export"),
        (f"export policy show {SILO}", "GET /export/policy", None, "show billing hold policy"),
        (f"{POLICY} HOLD", "PUT /export/policy", {"action": "hold"}, "set billing hold policy"),
        (f"{RESOLVE} --dry-run --yes", "POST /export/holds/preview", HOLD, "preview held billing"),
        (f"{RESOLVE} --yes", "POST /export/holds/resolve", HOLD, "resolve held billing hour"),
        (
            f"export enable {SILO} --from 2025-03-01T16:00:00+0200",
            "POST /export/enable",
            {"export_from": AT},
            "enable billing export",
        ),
        (
            f"export retry {SILO} --event a/b",
            "POST /export/events/a%2Fb/retry",
            None,
            "retry billing export event",
        ),
    ],
)
def test_one_request_each(billing, api, command, route, body, context):
    billing(f"{command} -j -H").fails(2)
    assert billing(f"{command} -j").json

    (call,) = api.calls()
    assert f"{call.method} {call.target.removeprefix(f'{ROOT}/silos/{SILO}')}" == route
    assert json.loads(call.body or "null") == body

    api.fail(call.op, 409, "not now")
    billing(command).fails(1, "not now", context)


@pytest.mark.parametrize(
    "command, code, complaint",
    [
        (f"set {SILO}", 2, "--billing-endpoint"),
        (f"set {SILO} --api-key-file -", 1, "billing API key is empty"),
        (f"set {SILO} --api-key-file ./-", 1, "read billing API key from ./-"),
        (f"reset {SILO}", 1, "non-interactive billing reset requires --yes"),
        (RESOLVE, 1, "non-interactive resolution requires --yes (or use --dry-run)"),
        (RESOLVE.replace("--accept-observed", "--yes"), 2, "--accept-observed"),
        (f"catalog apply {SILO} --file -", 1, "parse billing catalog - as JSON"),
        (f"catalog plan {SILO} --file gone", 1, "read billing catalog gone"),
        (f"customer create --tenant {TENANT} --country usa", 2, "must be a two-letter code"),
        (
            f"customer create --tenant {TENANT} --name a --country de",
            1,
            "requires --customer-email and --invoicing-email and --currency",
        ),
        (f"{POLICY} unknown", 2, "unknown is reserved"),
        (f"{POLICY} hold --after 4h", 1, "--after applies only to automatic finalization"),
        (f"{POLICY} finalize-observed --after 4H", 1, "must be whole hours or days"),
        *(
            (f"{POLICY} finalize-observed --after {after}", 1, "must be between 2h and 30d")
            for after in ("1h", "721h", "1.5d", "178956971d")
        ),
    ],
)
def test_refusals_send_nothing(billing, api, command, code, complaint):
    billing(command, stdin=" \n").fails(code, complaint)
    assert not api.calls()


def test_set_sends_the_trimmed_key(cli, billing, api):
    view = {"configured": True, "credential_configured": True, "credential_updated_at": AT}
    view["last_test"] = {"status": "rate-limited", "tested_at": AT}
    api.reply("billing_connection_update", view)
    cli.file("key", f" {KEY}\r\n")

    assert billing(f"set {SILO} --api-key-file key").lines == [
        "configured: true",
        "enabled: false",
        "endpoint: -",
        "credential configured: true",
        f"credential updated: {STAMP}",
        f"last test: rate-limited ({STAMP})",
    ]
    assert api.call("billing_connection_update").json == {"api_key": KEY}


def quote_the_request(call):
    raise Refusal(400, f"cannot use {call.json['api_key']} in {json.dumps(call.json)}")


@pytest.mark.parametrize(
    "script, code",
    [
        (lambda api, op: None, 0),
        (lambda api, op: api.on(op, quote_the_request), 2),
        (lambda api, op: api.raw(op, f"<html>{KEY}</html>", status=502), 1),
        (lambda api, op: api.raw(op, {"configured": KEY}), 1),
        (lambda api, op: api.drop(op), 1),
    ],
)
def test_the_key_is_never_shown(billing, api, script, code):
    script(api, "billing_connection_update")
    for flags in ("-v", "-v -j"):
        command = f"set {SILO} --api-key-file - {flags}"
        run = billing(command, stdin=KEY, env={"CORVELADM_LOG": "trace"})
        assert "5ecre7" not in run.out + run.err
        assert (run.code, api.calls()[-1].json) == (code, {"api_key": KEY})


def test_a_failed_probe_is_printed_and_fails(billing, api):
    result = {"status": "authentication-failed", "latency_millis": 41}
    api.reply("billing_connection_probe", {"result": result, "recorded": True})
    run = billing(f"test {SILO}")

    run.fails(1, "billing connection test failed: authentication-failed")
    assert run.out == "status: authentication-failed\nlatency: 41 ms\nresult recorded: true\n"


def test_reset_asks(cli, api):
    terminal = cli.pty(f"metering billing reset {SILO}")
    terminal.expect(f"silo {SILO}?").expect("[y/N]").line("")
    terminal.expect("aborted; billing provider state was not reset").wait().ok()
    assert not api.calls()

    api.reply("billing_provider_state_reset", {"tenant_bindings_cleared": 3})
    terminal = cli.pty(f"metering billing reset {SILO}")
    terminal.expect("[y/N]").line("y")
    terminal.expect("tenant customer bindings cleared: 3").wait().ok()
    assert api.call("billing_provider_state_reset").json == {"force": False}


def test_catalog(cli, billing, api):
    manifest = api.make("BillingCatalogManifest")
    cli.file("catalog.json", {**manifest, "remark": "not sent"})

    counts = {"manifest_digest": "d1", "metric_count": 2, "product_count": 3}
    api.reply("billing_catalog_verify", counts)
    run = billing("catalog validate --file -", stdin=json.dumps(manifest))
    assert run.lines == ["valid: true", "manifest digest: d1", "metrics: 2", "products: 3"]

    api.reply("billing_catalog_plan", {"manifest_digest": "d1"})
    run = billing(f"catalog plan {SILO} --file catalog.json")
    assert run.lines == ["manifest digest: d1", "changes: none"]

    binding = {
        "schema_version": 1,
        "manifest_digest": "d1",
        "applied_at": AT,
        "product_family": {"external_id": "f"},
        "metrics": {"cpu": {"external_id": "m", "event_code": "e", "dimension": "vcpu_hours"}},
        "products": {"p2": {"external_id": "y"}, "p10": {"external_id": "x"}},
        "plan": {"key": "std", "external_id": "p", "version": 2, "version_id": "v"},
    }
    sync = {"attempted_at": AT, "succeeded": True}
    change = {"resource_type": "metric", "key": "cpu", "action": "create", "detail": "new"}
    applied = {"changes": [change], "state": {"last_sync": sync, "binding": binding}}
    api.reply("billing_catalog_apply", applied)
    assert billing(f"catalog apply {SILO} --file catalog.json").lines == [
        "changes:",
        "  metric cpu: create (external id: -) - new",
        f"last sync: {STAMP}",
        "last sync succeeded: true",
        "schema version: 1",
        "manifest digest: d1",
        f"applied: {STAMP}",
        "product family: f",
        "metric cpu: m (event code: e, dimension: vcpu_hours)",
        "product p10: x",
        "product p2: y",
        "plan std: p (version: 2, version id: v)",
        "subscription charge automatically: provider default",
    ]
    assert [call.json for call in api.calls()] == [manifest] * 3

    api.reply("billing_catalog_view", {"state": {"last_sync": {"error": "down\nbinding: ok"}}})
    run = billing(f"catalog show {SILO}")
    assert run.lines[-2:] == ["last sync error: down?binding: ok", "binding: -"]


def test_customer_from_flags_and_subscription(billing, api):
    api.on("billing_customer_create", lambda call: {**call.json, "external_id": "c1"})
    run = billing(
        f"customer create --tenant {TENANT} --name Acme --customer-email a@x --country de"
        " --invoicing-email b@x --invoicing-email c@x --currency eur"
    )
    assert api.call("billing_customer_create").path == f"{ROOT}/tenants/{TENANT}/customer"
    assert run.lines[0] == "customer created: c1"
    assert run.lines[3:] == [
        "name: Acme",
        "customer email: a@x",
        "country: DE",
        "currency: EUR",
        "invoicing emails: b@x, c@x",
    ]

    api.reply("billing_customer_subscription_ensure", {"created": False, "external_id": "s1"})
    run = billing(f"customer subscribe --tenant {TENANT} --plan std")
    assert run.lines[0] == "subscription already exists: s1"
    assert api.call("billing_customer_subscription_ensure").json == {"plan": "std"}


def test_customer_is_asked_for_what_is_missing(cli, api):
    terminal = cli.pty(f"metering billing customer create --tenant {TENANT} --name Acme")
    terminal.expect("Customer Email: ").line("a@x")
    terminal.expect("Country (US, DE, etc): ").line("Germany")
    terminal.expect("error: country must be").expect("Country (US, DE, etc): ").line("de")
    terminal.expect("Invoicing email: ").line("b@x, c@x")
    terminal.expect("Currency (USD, EUR, etc): ").line("eur")
    terminal.wait().ok()

    assert api.call("billing_customer_create").json == {
        "name": "Acme",
        "customer_email": "a@x",
        "country": "DE",
        "invoicing_emails": ["b@x, c@x"],
        "currency": "EUR",
    }


def test_export_status_and_exceptions(billing, api):
    counts = {"pending": 1, "leased": 2, "delivered": 3, "exceptions": 4, "held_hours": 5}
    api.reply("billing_export_view", {"status": {**counts, "oldest_pending": AT}})
    assert billing(f"export status {SILO}").lines == [
        "configured: false",
        "enabled: false",
        "export from: -",
        "finalization cursor: -",
        "pending events: 1",
        "leased events: 2",
        "delivered events: 3",
        "event exceptions: 4",
        "held hours: 5",
        f"oldest pending: {STAMP}",
        "latest acknowledgement: -",
    ]

    assert billing(f"export exceptions {SILO}").lines == ["(no billing export exceptions)"]
    held = {"period_start": AT, "evidence_digest": "d1", "reasons": ["a", "b"]}
    event = {"payload": {"event_id": "e1"}, "tenant_id": TENANT, "attempt_count": 9}
    refused = {**event, "last_error": "422\nno such\x1b metric"}
    api.reply("billing_export_exception_list", {"held": [held], "events": [event, refused]})
    assert billing(f"export exceptions {SILO}").lines == [
        f"held {STAMP} tenant=all digest=d1 reasons=a, b",
        f"event e1 tenant={TENANT} attempts=9 error=-",
        f"event e1 tenant={TENANT} attempts=9 error=422",
        "no such? metric",
    ]

    api.reply("billing_export_retry", {"event": event})
    assert billing(f"export retry {SILO} --event e1").lines == ["event requeued: e1"]


@pytest.mark.parametrize("flags, hours", [("", 4), ("--after 2h", 2), ("--after 30d", 720)])
def test_automatic_finalization(billing, api, flags, hours):
    policy = {"action": "finalize_observed_after", "timeout_hours": hours}
    api.reply("billing_export_policy_update", {"config": {"incomplete_policy": policy}})

    assert billing(f"{POLICY} finalize-observed {flags}").lines == [
        f"policy: {json.dumps(policy, separators=',:')}",
        "overdue hours: 0",
        "oldest held hour: -",
    ]
    assert api.changes()[0].json == {"action": "finalize_observed", "timeout_hours": hours}


@pytest.mark.parametrize("answer", ["", "y"])
def test_resolve_hold_finalizes_only_what_was_shown(cli, api, answer):
    api.reply("billing_export_hold_preview", {"resolution": {"snapshot_digest": "seen"}})
    terminal = cli.pty(f"metering billing {RESOLVE} --snapshot older")
    terminal.expect("state: preview (no changes made)").expect("Unknown usage will not be billed.")
    terminal.expect("Finalize this held hour? [y/N]").line(answer)
    terminal.wait().ok()

    resolved = [call.json for call in api.calls("billing_export_hold_resolve")]
    assert resolved == ([HOLD | {"snapshot": "seen"}] if answer else [])


@pytest.mark.parametrize(
    "command, context",
    [
        (f"{RESOLVE} --format yaml", "Unknown usage will not be billed."),
        (f"reset {SILO}", "read billing reset confirmation"),
        (f"customer create --tenant {TENANT}", "read customer name"),
    ],
)
def test_nobody_is_asked_who_cannot_see_the_warnings(cli, api, command, context):
    log = cli.file("log", "")
    with log.open("w") as stderr:
        assert cli.pty(f"metering billing {command}", stderr=stderr).wait().code == 1

    assert "not a terminal" in log.read_text() and context in log.read_text()
    assert {call.op for call in api.calls()} <= {"billing_export_hold_preview"}


def test_resolutions_show_one_page_and_the_way_to_the_next(billing, api):
    decision = {"period_start": AT, "state": "complete", "trigger": "operator"}
    decision |= {"tenant_count": 2, "event_count": 6, "latest_evidence_digest": "d2"}
    api.reply("billing_export_resolution_list", {"items": [decision], "next_after": AT})
    assert billing(f"export resolutions {SILO} --after", SHOWN).lines == [
        f"{SHOWN} state=complete trigger=operator tenants=2 events=6 late_evidence=true",
        f"next --after {STAMP}",
    ]
    assert api.call("billing_export_resolution_list").query == {"after": AT, "limit": "100"}

    usage = {"tenant_id": TENANT, "vcpu_hours": "1.5", "ram_gib_hours": "2", "disk_gib_hours": "3"}
    page = {
        "component": "holds",
        "evidence_files": [{"cn_uuid": OTHER, "file_id": SILO, "summary_sha256": "s"}],
        "expectations": [{"cn_uuid": OTHER, "expected_from": AT}],
        "holds": [{"reasons": ["a"]}],
        "tenants": [{"usage": usage}],
        "next_page": "t2",
    }
    api.reply("billing_export_resolution_plan_list", page)
    flags = f"--hour {AT} --component holds --page-token t1 --limit 5"
    assert billing(f"export resolution-plan {SILO} {OTHER} {flags}").lines == [
        "component: holds",
        f"CN {OTHER} file {SILO} summary=s",
        f"CN {OTHER} expected {SHOWN} through open",
        "hold tenant=fleet reasons=a",
        f"tenant {TENANT}: vCPU-hours=1.5 RAM-GiB-hours=2 disk-GiB-hours=3",
        "next page token: t2",
    ]
    query = {"component": "holds", "hour": AT, "limit": "5", "page_token": "t1"}
    assert api.call("billing_export_resolution_plan_list").query == query
