"""From a name, uuid or prefix to a record, within a scope."""

import itertools

import pytest

BEEF = "beef0000-0000-4000-8000-000000000000"


@pytest.fixture
def twins(api):
    """A VPC called web in each of two tenants."""
    projects = [api.add("Project", name="dev", tenant=api.add("Tenant", name=name)) for name in "ab"]
    return [api.add("Vpc", name="web", project=project) for project in projects]


def test_a_name_beats_a_prefix_and_a_uuid_needs_no_search(cli, api):
    api.add("Vpc", name="first", id=BEEF)
    assert cli("vpc show BE-EF -j").json["name"] == "first"

    named = api.add("Vpc", name="beef")
    assert cli("vpc show beef -j").json["id"] == named["id"]

    api.forget_calls()
    assert cli("vpc show -j", BEEF.upper()).json["name"] == "first"
    assert {call.op for call in api.calls()} == {"vpc_view"}


def test_a_name_used_twice_needs_a_scope(cli, twins):
    cli("vpc show web").fails(1, '"web" matches 2 vpcs', twins[1]["id"][:8], "use the full id")
    assert cli("vpc show web --tenant b -j").json["id"] == twins[1]["id"]

    scope = f"{twins[0]['tenant_id'][:8]}/{twins[0]['project_id'][:8]}"
    missing = cli("vpc show Web --tenant a --project dev").fails(3)
    assert missing.err == (
        f'corveladm vpc show: error (NotFound): no vpc with name or id "Web" in project {scope}\n'
    )
    cli("vpc show web --project dev").fails(2, "--project needs --tenant")


def test_stored_defaults_stand_behind_the_flags(cli, api, twins):
    project = api.one("Project", id=twins[0]["project_id"])
    cli.scope(tenant=api.one("Tenant", name="a"), project=project)
    assert cli("vpc show web -j").json["id"] == twins[0]["id"]
    assert cli("vpc show web --tenant b -j").json["id"] == twins[1]["id"]

    api.remove(project)
    cli("vpc show web").fails(2, f"the stored default project {project['id'][:8]} no longer exists")


def test_every_page_is_read(cli, api):
    api.page_size = 2
    names = [api.add("Vpc", name=f"net-{n}")["name"] for n in range(5)]
    assert cli("vpc list").column("NAME") == names


@pytest.mark.parametrize(
    "cursors, code, message",
    [
        (lambda: itertools.cycle("ab"), 2, "the server repeated a page cursor while listing vpcs"),
        (lambda: map(str, itertools.count()), 1, "the server sent 32 empty pages in a row"),
    ],
)
def test_a_server_cannot_hold_a_walk_for_ever(cli, api, cursors, code, message):
    api.add("Project")
    endless = cursors()
    api.on("vpc_list", lambda call: {"items": [], "next_page": next(endless)})
    cli("vpc list", timeout=120).fails(code, message)
