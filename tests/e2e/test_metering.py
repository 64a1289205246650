"""`metering`: the queries that it sends, and its reports to the last blank."""

from datetime import UTC, datetime, timedelta
from zoneinfo import ZoneInfo

import pytest

A, B, C = (f"{n * 8}-{n * 4}-4{n * 3}-8{n * 3}-{n * 12}" for n in "abc")
START, END = "2025-03-01T14:00:00Z", "2025-03-01T15:00:00Z"
HOUR = f"--hour {START}"
WINDOW = {"from": START, "to": END}
PERIOD = {"period_start": START, "period_end": END}
GIB_HOUR = 2**30 * 3_600_000

EVALUATED = {"evidence_digest": "d1", "evaluated_at": "2025-03-02T00:00:00.25Z"}
EVIDENCE = {"evidence_set": {**EVALUATED, "source_file_count": 3}}
CLOSING = "Evidence set: 3 files, digest d1, evaluated 2025-03-02T00:00:00.250+00:00"


def quantity(value, exact=True, **more):
    return {"value": str(value), "exact": exact, **more}


def usage_row(**members):
    return {
        **PERIOD,
        "scope": {"silo_id": A},
        "running_millis": quantity(7_199_999),
        "cpu_cap_millis": quantity(540_000_000, exact=False),
        "ram_byte_millis": quantity(0, exact=False),
        "disk_byte_millis": quantity(0),
        "instance_count": 2,
        "instance_count_exact": True,
        "uncovered_cn_minutes": 0,
        "evidence_status": "complete",
        **members,
    }


def reply_usage(api, *rows):
    api.reply("metering_usage_list", {**EVIDENCE, "rows": list(rows)})


IDS = {"cn": A, "silo": B, "tenant": C, "project": A, "instance": B}
ID_FLAGS = " ".join(f"--{name} {value}" for name, value in IDS.items())
PLAIN = {"group_by": "none"}


@pytest.mark.parametrize(
    "command, path, query, when_empty",
    [
        ("usage dc", "usage", {"scope": "dc", **PLAIN}, "(no positively observed compute usage)"),
        *(
            (
                f"usage {scope} {A.upper()} --group-by day --state running",
                "usage",
                {"scope": scope, f"{scope}_id": A, "group_by": "day", "state": "running"},
                "(no positively observed compute usage)",
            )
            for scope in ("silo", "tenant", "project", "instance")
        ),
        *(
            (f"storage usage {words}", "storage/usage", query, "(no observed storage usage)")
            for words, query in (
                ("dc", {"scope": "dc", **PLAIN}),
                (f"silo {A}", {"scope": "silo", "silo_id": A, **PLAIN}),
                (f"tenant {A}", {"scope": "tenant", "tenant_id": A, **PLAIN}),
            )
        ),
        ("coverage", "coverage", {}, "(no compute-node evidence)"),
        (
            f"coverage {ID_FLAGS} --only-problems --delivery-status on-time"
            " --evidence-status not-enabled",
            "coverage",
            IDS
            | {"only_problems": "true", "delivery_status": "on_time"}
            | {"evidence_status": "not_enabled"},
            "(no compute-node evidence)",
        ),
        (f"gaps {ID_FLAGS}", "gaps", IDS, "(no metering evidence gaps)"),
        (f"trace instance {A}", f"instances/{A}/trace", {}, "no observations in selected period"),
    ],
)
def test_each_query_and_its_empty_report(cli, api, command, path, query, when_empty):
    *_, last_but_one, last = cli(f"metering {command} {HOUR}").lines
    assert (last_but_one, last[:13]) == (when_empty, "Evidence set:")

    (call,) = api.calls()
    assert (call.path, call.query) == (f"/v1/system/metering/{path}", WINDOW | query)
    assert "evidence_set" in cli(f"metering {command} {HOUR} -j").json


@pytest.mark.parametrize(
    "command, code, complaint",
    [
        ("usage silo", 2, "<SILO>"),
        ("usage silo acme", 2, "invalid value 'acme'"),
        (f"gaps --from {START}", 2, "--to"),
        (f"gaps {HOUR} --last 1h", 2, "cannot be used with"),
        (f"review --silo {A} --tenant {B}", 2, "cannot be used with"),
        ("coverage -j -H", 2, "-H omits the table header"),
        ("coverage --timezone ../../etc/passwd", 1, "invalid --timezone"),
        ("storage usage dc --last 30m", 1, "must align to the start of a UTC hour"),
        (f"file runs {A} {B} --limit 4294967296", 1, "must fit in a 32-bit page size"),
    ],
)
def test_refusals_send_nothing(cli, api, command, code, complaint):
    cli(f"metering {command}").fails(code, complaint)
    assert not api.calls()


def test_usage_marks_lower_bounds_and_cuts_digits_off(cli, api):
    reply_usage(
        api,
        usage_row(),
        usage_row(
            scope={},
            running_millis=quantity("1.5"),
            instance_count_exact=False,
            uncovered_cn_minutes=7,
            evidence_status="not_enabled",
            reasons=["unobserved_interval", "clock_regression"],
        ),
    )
    assert cli(f"metering usage dc {HOUR} --group-by hour --timezone -04:00").lines == [
        "hourly periods in -04:00",
        f"PERIOD            {'SILO':36}   RUNNING-H       CPU-H     RAM-GIB-H     DISK-GIB-H"
        "  INSTANCES   UNSEEN-M  STATUS",
        f"2025-03-01 10:00  {A}       1.999     >=1.500             -          0.000"
        "          2          0  complete",
        f"2025-03-01 10:00  {'[unknown]':36}     invalid     >=1.500             -          0.000"
        "        >=2          7  not-enabled/clock-back",
        "Evidence set: 3 files, digest d1, evaluated 2025-03-01T20:00:00.250-04:00",
    ]


def test_quantities_beyond_64_bits_print_exactly(cli, api):
    amounts = [2**64 - 1, 2**64 + 1, 10**30 + 12345, 2**128 - 1]
    rows = [usage_row(running_millis=quantity(n), ram_byte_millis=quantity(n)) for n in amounts]
    reply_usage(api, *rows, usage_row(running_millis=quantity(2**128)))

    *shown, too_large = [line.split() for line in cli("metering usage dc").lines[1:-1]]
    for amount, cells in zip(amounts, shown, strict=True):
        for cell, unit in ((cells[3], 3_600_000), (cells[5], GIB_HOUR)):
            assert cell == "{}.{:03}".format(*divmod(amount * 1000 // unit, 1000))
    assert too_large[3] == "invalid"


# Clocks set forward and back, by an hour, half an hour and a whole day; month ends and leap days.
@pytest.mark.parametrize(
    "name, around",
    [
        ("America/New_York", "2025-03-09 02:30"),
        ("America/New_York", "2024-11-03 01:30"),
        ("Europe/Berlin", "2024-03-31 02:30"),
        ("Australia/Lord_Howe", "2024-04-07 01:30"),
        ("America/Sao_Paulo", "2018-11-04 00:00"),
        ("Pacific/Apia", "2011-12-31 00:00"),
        ("Asia/Kathmandu", "2024-02-29 23:30"),
        ("America/St_Johns", "2023-02-28 23:30"),
    ],
)
def test_local_times_agree_with_zoneinfo(cli, api, name, around):
    zone = ZoneInfo(name)
    api.on("metering_gaps_list", lambda call: {"items": [call.query]})

    for minutes in (-31, -30, 0, 29, 30):
        local = datetime.fromisoformat(around) + timedelta(minutes=minutes)
        first, second = (local.replace(tzinfo=zone, fold=fold).astimezone(UTC) for fold in (0, 1))
        end = first + timedelta(hours=1)
        run = cli("metering gaps --timezone", name, "--from", str(local), "--to", end.isoformat())

        if first != second:
            run.fails(1, f"local time {local} is ambiguous or does not exist")
        else:
            assert datetime.fromisoformat(api.calls()[-1].query["from"]) == first
            printed = [instant.astimezone(zone).isoformat() for instant in (first, end)]
            assert run.lines[1].split()[1:3] == printed


def test_a_day_is_a_utc_day(cli, api):
    reply_usage(api, usage_row())
    run = cli("metering usage dc --day 2024-02-29 --group-by day --timezone Pacific/Guam")
    query = api.call("metering_usage_list").query

    assert (query["from"], query["to"]) == ("2024-02-29T00:00:00Z", "2024-03-01T00:00:00Z")
    assert run.lines[0] == "daily periods in Pacific/Guam"
    assert run.lines[2].startswith(f"2025-03-02        {A}")
    cli("metering usage dc --day 2023-02-29").fails(2, "input is out of range")


def test_review_explains_what_is_missing(cli, api):
    lacking = usage_row(
        evidence_status="incomplete",
        reasons=["no_scans"],
        uncovered_cn_minutes=12,
        instance_count_exact=False,
        running_millis=quantity(1, unknown_duration_millis=179_999, missing_dimension_count=1),
        disk_byte_millis=quantity(1, missing_dimension_count=3),
    )
    reply_usage(api, usage_row(), lacking, usage_row(scope={}, evidence_status="missing"), lacking)
    api.reply("metering_gaps_list", {"items": [{"cn_uuid": B, **WINDOW}]})

    assert cli(f"metering review {HOUR} --limit 2").lines == [
        "3 of 4 periods are not complete; explaining 2.",
        "",
        f"2025-03-01 14:00-15:00  silo {A}  incomplete/no-scans",
        "  12 of this period's compute-node minutes carry no complete scan",
        f"    CN {B} sent nothing for 14:00-15:00",
        "  instance count 2 is a lower bound; a compute node that sent nothing could have hosted"
        " more",
        "  2 instance-minutes in this period were never sampled, so the quantities are lower bounds",
        "    an unsampled minute is never read as idle, so an instance that stops being",
        "    reported accrues them until the period ends, whatever the reason",
        "  4 observations were sampled but did not report every dimension",
        f"  next: corveladm metering review --silo {A} {HOUR}",
        "",
        "2025-03-01 14:00-15:00  silo [unknown]  missing",
        f"  next: corveladm metering coverage {HOUR}",
        "        this period has no resolved identity to narrow by, so that shows only",
        "        whether the compute node itself was reporting, not which instances these were",
        CLOSING,
    ]
    assert api.call("metering_gaps_list").query == WINDOW | {"silo": A}

    reply_usage(api, usage_row())
    assert cli("metering review").lines == ["1 periods, all complete.", CLOSING]


def test_the_hints_of_review_lead_down_to_the_instance(cli, api):
    scope = {"silo_id": A, "tenant_id": B, "project_id": C, "instance_id": A}
    reply_usage(api, usage_row(scope=scope, evidence_status="missing", uncovered_cn_minutes=1))

    command = f"metering review {HOUR} --timezone -04:00"
    for name, identity in scope.items():
        command = cli(command).lines[-2].removeprefix("  next: corveladm ")
        assert api.calls()[-1].query == WINDOW | {name.removesuffix("_id"): identity}

    assert command == f"metering trace instance {A} {HOUR} --timezone -04:00"
    assert api.calls()[-2].query == WINDOW | dict(scope="project", project_id=C, group_by="hour")


def test_coverage(cli, api):
    node = {
        "cn_uuid": A,
        "received_scan_count": 60,
        "complete_scan_count": 57,
        "incomplete_scan_count": 2,
        "timed_out_scan_count": 1,
        "covered_millis": 2**63,
        "expected_millis": 3 * 2**62,
        "largest_gap_millis": 59_999,
        "file_count": 4,
        "delivery_status": "on_time",
        "evidence_status": "not_enabled",
    }
    items = [node, node | {"expected_millis": 0}]
    api.reply(
        "metering_coverage_list", {**EVIDENCE, "index_backfill_incomplete": True, "items": items}
    )
    assert cli("metering coverage").lines == [
        f"{'CN':36}  SCANS  COMPLETE  INCOMPLETE  TIMEOUTS   COVERED  LARGEST-GAP  FILES   DELIVERY"
        "  EVIDENCE",
        *(
            f"{A}     60        57           2         1  {share:>8}        59.9s      4    on_time"
            "  not_enabled"
            for share in ("66.6%", "n/a")
        ),
        f"{CLOSING} (index backfill incomplete)",
    ]


def test_storage_usage_never_passes_off_a_bad_figure_as_zero(cli, api):
    row = {
        **PERIOD,
        "scope": {"silo_id": A, "tenant_id": B},
        "logical_byte_millis": str(5000 * GIB_HOUR + GIB_HOUR // 2),
        "observed_duration_millis": 2,
        "expected_duration_millis": 3,
        "evidence_status": "incomplete",
    }
    rows = [row, row | {"scope": {}, "logical_byte_millis": "-1", "expected_duration_millis": 0}]
    evidence = {**EVALUATED, "evidence_row_count": 9}
    api.reply("storage_metering_usage_list", {"evidence_set": evidence, "rows": rows})

    assert cli("metering storage usage dc").lines == [
        f"PERIOD-START               {'SCOPE':36}     LOGICAL-GIB-H    COVERAGE  STATUS",
        f"2025-03-01T14:00:00+00:00  {A}          5000.500       66.7%  incomplete",
        f"2025-03-01T14:00:00+00:00  {'-':36}           invalid        0.0%  incomplete",
        CLOSING.replace("3 files", "9 hourly rows"),
    ]
    assert B in cli(f"metering storage usage silo {A}").lines[1]


def test_trace(cli, api):
    sizes = {"cpu_cap": 200, "memory_bytes": 2**30 - 1, "disk_bytes": 3 * 2**29}
    segments = [
        {**WINDOW, **sizes, "kind": "supported", "state": "run\x1b[0m", "cn_uuid": B, "file_id": C},
        {**WINDOW, "kind": "absent", "evidence_status": "missing"},
    ]
    trace = {
        "instance_id": A,
        "current_instance": {"name": "web", "tenant_id": B, "project_id": C},
        "segments": segments,
        "reasons": ["no_scans", "unknown_state"],
    }
    api.reply("metering_instance_trace_view", EVIDENCE | trace)

    times = "2025-03-01T14:00:00+00:00  2025-03-01T15:00:00+00:00"
    assert cli(f"metering trace instance {A}").lines == [
        f"INSTANCE: {A}",
        f"CURRENT CONTROL-PLANE RECORD: name=web tenant={B} project={C} host=-",
        f"{'FROM':25}  {'TO':25}  KIND        STATE        CPU   RAM-GIB  DISK-GIB  {'CN':36}"
        "  EVIDENCE    SOURCE",
        f"{times}  supported   run?[0m      200      0.99      1.50  {B}  complete    {C}",
        f"{times}  absent      -              -         -         -  {'-':36}  missing     -",
        "REASONS: no_scans, unknown_state",
        CLOSING,
    ]


def test_file_show(cli, api):
    receipt = {"authenticated_cn_uuid": A, "source": {"file_id": B, "period_start": START}}
    api.reply("metering_file_view", {"receipt": receipt, "delivery_lag_millis": -(2**63)})
    lines = cli(f"metering file show {A} {B}").lines

    assert api.call("metering_file_view").path == f"/v1/system/metering/files/{A}/{B}"
    assert len(lines) == 16
    assert {
        f"FILE ID:                 {B}",
        "PERIOD START:            2025-03-01 14:00:00 UTC",
        "DELIVERY LAG:            -9223372036854775.8s",
        "AGENT REPORTS REJECTION: false",
    } < set(lines)


def test_file_listings_show_one_page(cli, api):
    seen = {"instance_id": A, "tenant_id": B, "project_id": C, "silo_id": A}
    seen |= {"first_observed_at": START, "last_observed_at": END, "observation_count": 60}
    run = {"observation": seen | {"memory_bytes": 2**29}}
    api.reply("metering_file_runs_list", {"items": [run], "next_after": 8})
    assert cli(f"metering file runs {A} {B} --after 7 --limit 1").lines[1:] == [
        f"{A}  2025-03-01 14:00:00 UTC    2025-03-01 15:00:00 UTC       60     -      0.50  {B}"
        f"  {C}  -",
        "More rows are available; continue with --after 8.",
    ]
    assert api.call("metering_file_runs_list").query == {"after": "7", "limit": "1"}

    error = {"minute_of_period": 59, "error_ordinal": 2, "category": "zfs_list_failed"}
    page = {"items": [{"error": error}], "error_detail_unavailable": True}
    api.reply("metering_file_errors_list", page)
    assert cli(f"metering file errors {A} {B}").lines == [
        "Detailed errors were not retained by this version-one summary.",
        f"    MINUTE  ORDINAL  {'VM':36}  CATEGORY",
        f"        59        2  {'-':36}  zfs_list_failed",
    ]
    assert api.call("metering_file_errors_list").query == {"after": "0", "limit": "100"}
