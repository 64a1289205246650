"""Beginning, following, aborting and recovering migrations."""

import pytest
from standins import Refusal, new_id


@pytest.fixture
def web(api):
    web = api.add("Instance", name="web", host_cn_uuid=api.add("CnView", hostname="cn01"))
    api.add("MigrationRecord", instance=web, state="aborted")  # never to be taken for the new one
    return web


def newest(api):
    return api.all("MigrationRecord")[-1]


def test_migrate_shows_the_record_that_it_began(cli, api, web):
    target = api.add("CnView", hostname="cn02")
    api.state.migration_course = ["sync"]

    for flags in ("-o colour", "--watch -j -H"):
        cli(f"instance migrate web {flags}").fails(2)
    assert not api.changes()

    run = cli("instance migrate web --target-cn cn02 --cold -o state,error")
    assert run.lines == ["state  sync", "error  -"]
    body = {"action": "begin", "automatic": False, "cold": True, "target_server_uuid": target.key}
    assert api.call("instance_migrate").json == body


def test_migrate_fails_with_a_migration_that_has_failed_at_once(cli, api, web):
    api.state.migration_course = ["failed"]
    run = cli("instance migrate web")
    run.fails(1, f"migration {newest(api).key} ended failed: the target node stopped answering")
    assert "state        failed" in run.out


@pytest.mark.parametrize(("end", "code"), [("successful", 0), ("failed", 1)])
def test_watch_follows_to_the_end(cli, api, web, end, code):
    api.state.migration_course = ["sync", end]
    run = cli("instance migrate web --watch")

    first, *events, last = run.out.splitlines()
    assert run.code == code
    assert first == f"migration {newest(api).key} started; watching"
    assert [event.split()[3] for event in events] == ["state=sync", f"state={end}"]
    assert last == f"migration {newest(api).key} {end}"
    assert [call.query["after_seq"] for call in api.calls("migration_progress_list")] == ["0", "1"]


@pytest.mark.parametrize(
    ("loss", "flags"), [("drop", ""), ("hang", "--timeout 0"), ("hang", "--timeout 3")]
)
def test_watch_goes_on_through_a_lost_reply(cli, api, web, loss, flags):
    api.state.migration_course = ["sync"] * (2 if "3" in flags else 0) + ["successful"]
    getattr(api, loss)("instance_migrate", after_effect=True)

    run = cli(f"instance migrate web --watch {flags}")
    assert run.lines[-1] == f"migration {newest(api).key} successful"
    assert len(api.calls("instance_migrate")) == 1


@pytest.mark.parametrize("fault", ["drop", "fail"])
def test_watch_reports_a_request_that_began_nothing(cli, api, web, fault):
    getattr(api, fault)("instance_migrate", *([409] if fault == "fail" else []))
    run = cli("instance migrate web --watch")
    assert run.code != 0 and "/v1/instances/{id}/migrate begin" in run.err
    assert run.out == ""


def test_a_late_refusal_ends_the_watch(cli, api, web):
    def refuse_once_watched(call):
        call.proceed()
        api.wait_for("migration_progress_list")
        raise Refusal(409, "no room after all")

    api.state.migration_course = ["sync"]
    api.on("instance_migrate", refuse_once_watched)
    run = cli("instance migrate web --watch")
    run.fails(1, "no room after all")
    assert "started; watching" in run.out


def test_progress_lines(cli, api):
    migration = api.add("MigrationRecord", state="rollback")
    events = [
        (
            {"phase": "sync", "state": "sync", "percentage": 15.0, "eta_ms": 400_000}
            | {"transferred_bytes": 3 << 29, "total_bytes": 10 << 30},
            "  phase=sync  state=sync  1.5 GiB / 10.0 GiB (15.0%)  eta 6m40s",
        ),
        ({"transferred_bytes": 1_048_575, "eta_ms": 5_400_000}, "  1024.0 KiB  eta 1h30m"),
        ({"transferred_bytes": 1023, "percentage": 0.25, "eta_ms": 59_999}, "  1023 B (0.2%)  eta 59s"),
        ({"total_bytes": 5}, ""),
        ({"message": "a\x1b[2Jb", "error": "c\nd"}, "  a?[2Jb  error: c?d"),
    ]
    for seq, (members, _) in enumerate(events, start=1):
        api.add("MigrationProgressEvent", migration=migration, seq=seq, type="progress", **members)

    run = cli(f"mig watch {migration.key[:8]}")
    run.fails(1, f"migration {migration.key} ended rollback")
    assert run.out.splitlines() == [
        *(f"03:04:05  progress        {text}" for _, text in events),
        f"migration {migration.key} rollback",
    ]


def test_list_puts_the_newest_first(cli, api):
    api.page_size = 1
    ids = [api.add("MigrationRecord", created_at=f"202{n}-01-01T00:00:00Z").key for n in range(3)]
    assert cli("migration ls -l").column("ID") == ids[::-1]


def test_show_adds_the_handoff_when_there_is_one(cli, api):
    migration, volume, home = api.add("MigrationRecord"), new_id(), new_id()
    fence = {"floor": 9, "acked": 2, "lost": 1, "need": 3}
    volumes = [{"volume": volume, "home": home, "zone": "z\r1", "fence": fence}, {"volume": volume}]
    show = f"migration show {migration.key} -o id"

    api.reply("migration_dorvablock_view", {"state": "committing", "volumes": volumes})
    _, *handoff, advice = cli(show).lines
    assert handoff == [
        "DorvaBlock handoff: committing",
        f"  volume {volume}  home {home}  zone z?1  fence 9: 2 acked, 1 lost, 3 needed",
        f"  volume {volume}  home none  zone none",
    ]
    assert advice.startswith("  The go was given")
    assert cli(f"migration show {migration.key} -j").json["id"] == migration.key

    api.fail("migration_dorvablock_view", 500)
    assert cli(show).lines == [f"id  {migration.key}"]


def test_abort_goes_through_the_instance_and_only_once(cli, api, web):
    migration = api.add("MigrationRecord", instance=web, state="sync")
    abort = f"migration abort {migration.key}"

    cli(f"{abort} -j -H").fails(2)
    assert cli(abort).ok().out.startswith(f"abort requested for migration {migration.key} ")
    cli(abort).fails(1, "is already terminal (aborted); nothing to abort")

    call = api.call("instance_migrate")
    assert call.params["instance_id"] == web.key
    assert call.json == {"action": "abort", "automatic": False, "cold": False}


@pytest.mark.parametrize(
    ("state", "to", "outcome"),
    [
        ("prepared", "target", None),
        ("unknown", "source", None),
        ("prepared", "source", "stopped before the go"),
        ("committing", "source", "the source resumes the guest"),
        ("committing", "target", "the handoff goes on to the target"),
        ("target", "target", "the target owns the guest"),
        (None, "target", "the handoff goes on to the target"),
    ],
)
def test_recover_decides_by_the_handoff(cli, api, state, to, outcome):
    migration = api.add("MigrationRecord", state="switch")
    api.reply("migration_dorvablock_view", {"state": state} if state else {})

    run = cli(f"migration recover {migration.key} --to-{to}")
    if outcome:
        assert run.ok().out.startswith(f"migration {migration.key}: {outcome}")
        assert api.call("migration_recover_create").json == {"to": to}
    else:
        run.fails(1, f"the handoff is {state}; --to-target applies only after the go")
        assert not api.changes()


@pytest.mark.parametrize("flags", ["", "--to-target --to-source", "--to-source -j -H"])
def test_recover_needs_one_direction_and_sound_flags(cli, api, flags):
    cli(f"migration recover {new_id()} {flags}").fails(2)
    assert not api.calls()


def test_watch_prints_each_event_once_whatever_the_server_repeats(cli, api):
    migration = api.add("MigrationRecord", state="sync")
    one, two = (
        api.make("MigrationProgressEvent", seq=seq, type="progress", message=text)
        for seq, text in [(1, "one"), (2, "two")]
    )
    views = [{**migration, "state": state} for state in ("sync", "sync", "successful")]
    api.replies("migration_view", *views)
    api.replies("migration_progress_list", [one, two], [two, one], [one])

    run = cli(f"migration watch {migration.key}")
    assert [line.split()[-1] for line in run.ok().lines] == ["one", "two", "successful"]
    cursors = [call.query["after_seq"] for call in api.calls("migration_progress_list")]
    assert cursors == ["0", "2", "2"]
