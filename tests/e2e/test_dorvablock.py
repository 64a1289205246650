"""The fleet's DorvaBlock format, and the move of an instance's boot disk onto a volume."""

import pytest


@pytest.fixture
def web(api):
    return api.add("Instance", name="web", host_cn_uuid=api.add("CnView", hostname="cn01"))


def test_format_raise(cli, api):
    api.reply("dorvablock_format_update", {"active_format": 2, "format_floor": 1})
    assert cli("dorvablock format +2").out == "active format 2, format floor 1\n"
    assert api.call("dorvablock_format_update").json == {"format": 2}
    assert cli("dorvablock format 2 --json").json == {"active_format": 2, "format_floor": 1}
    for bad in ("4294967296", "-1", "two", "2 3", "--version 2"):
        cli(f"dorvablock format {bad}").fails(2)


def test_output_flags_are_judged_before_the_change(cli, api, web):
    cli("dorvablock format 2 -H --json").fails(2)
    cli("instance move-to-dorvablock web -H --json").fails(2)
    assert api.changes() == []


@pytest.mark.parametrize("flags, body", [
    ("", {"full_verify": False}),
    ("--copies 2 --tier standard --stop-grace 120 --full-verify",
     {"copies": 2, "tier": "standard", "stop_grace_secs": 120, "full_verify": True}),
])
def test_move_start(cli, api, web, flags, body):
    run = cli(f"instance move-to-dorvablock web {flags}").ok()
    call = api.call("instance_dorvablock_move_start")
    assert call.json == body and call.path == f"/v1/instances/{web['id']}/dorvablock-move"
    move, operation = run.lines
    assert move.startswith("move ") and move.endswith(" started")
    assert operation.startswith("follow it with: corveladm operation show ")


def test_move_finish_and_release(cli, api, web):
    assert cli("instance move-to-dorvablock web --finish").lines[0].startswith("finish ")
    assert api.call("instance_dorvablock_move_complete").body == b""
    job = "77777777-0000-4000-8000-000000000000"
    api.reply("instance_dorvablock_move_leftovers_clear", {"job_id": job}, status=201)
    assert cli("instance move-to-dorvablock web --release").lines == [
        f"release queued as job {job}", f"follow it with: corveladm job show {job}"]


@pytest.mark.parametrize(
    "flags", ["--finish --copies 2", "--release --finish", "--release --full-verify", "--tier fast"])
def test_move_refuses_flags_that_do_not_go_together(cli, api, web, flags):
    cli(f"instance move-to-dorvablock web {flags}").fails(2)
    assert api.calls() == []


def test_a_failed_move_names_the_route(cli, api, web):
    api.fail("instance_dorvablock_move_start", 409, "a move is in progress")
    cli("instance move-to-dorvablock web").fails(1, "/v1/instances/{id}/dorvablock-move")
