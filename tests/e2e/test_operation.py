"""Operations, and the jobs of the agents' work queue."""

import pytest

from standins import new_id


def test_list_is_newest_first_over_all_pages(cli, api):
    api.page_size = 1
    instance = new_id()
    api.add(
        "OperationDetail",
        kind="old",
        state="done",
        references=[{"scope": "fleet"}, {"scope": "instance", "id": instance}],
        time_created="2026-01-01T00:00:00Z",
        time_done="2026-01-01T00:02:05.900Z",
    )
    api.add("OperationDetail", kind="new", state="stuck", references=[{"scope": "fleet"}])

    assert [(r["KIND"], r["STATE"], r["REFS"], r["TOOK"]) for r in cli("op ls").rows] == [
        ("new", "stuck", "-", "-"),
        ("old", "finished", f"instance={instance[:8]}", "2m5s"),
    ]
    assert cli("op ls --sort=-took").column("KIND") == ["old", "new"]


def test_list_gives_up_on_too_many(cli, api):
    page = [api.make("OperationSummary")] * 10_000
    for number in range(6):
        api.raw("operation_list", {"items": page, "next_page": str(number)}, times=1)

    run = cli("operation list", timeout=120)
    assert run.fails(2, "more than 50000 operations; this listing reads at most").out == ""
    assert len(api.calls("operation_list")) == 6


def test_show_and_abandon(cli, api):
    id = api.add("OperationDetail", kind="fdb-grow", state="stuck", dag={"nodes": 3})["id"]
    assert cli("operation show", id[:8]).json["dag"] == {"nodes": 3}
    cli("operation show", new_id()).fails(4, "get operation")

    plan = f"abandon operation {id[:8]} (fdb-grow, stuck): every pending saga node is failed"
    assert plan in cli("operation abandon -n", id).ok().err
    assert not api.changes()

    run = cli("operation abandon -y", id[:8])
    assert run.lines == ["poked 1 saga nodes; the next pending node triggers the unwind"]
    assert api.call("operation_abandon").path == f"/v1/system/operations/{id}/abandon"


CLAIM = {"claimed_by": "agent-1", "claimed_at": "2026-03-01T08:00:00Z"}


@pytest.mark.parametrize(
    "fields, flags, body, described",
    [
        ({"status": {"status": "pending"}}, "", {}, "pending, not claimed"),
        (
            {"status": {"status": "in_progress"}, **CLAIM},
            "--reason gone",
            {"reason": "gone"},
            "in_progress, claimed by agent-1 at 2026-03-01 08:00:00 UTC",
        ),
    ],
)
def test_a_job_fails_once(cli, api, fields, flags, body, described):
    id = api.add("ProvisioningJob", kind={"kind": "stop"}, **fields)["id"]

    run = cli(f"job fail {id} -y {flags}")
    assert run.lines == [f"job {id[:8]} is now failed"]
    assert f"fail job {id[:8]} (stop, {described}): it is marked Failed" in run.err
    assert cli("job show", id).json["status"]["status"] == "failed"

    cli("job fail -y", id).fails(1, f"job {id[:8]} is already terminal (failed); nothing to fail")
    assert api.call("job_abandon").json == body
