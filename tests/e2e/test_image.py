"""The image catalogue at every scope: listing, showing, registering, deleting and moving images."""

import json

import pytest

SHA = "ab" * 32
BOTH = "--tenant default --project default"
FIELDS = f"--name base --os linux --version 22 --size-bytes 7 --sha256 {SHA}"


@pytest.fixture
def place(api):
    """A silo with a tenant and a project, each called "default"."""
    project = api.add("Project", name="default")
    links = {**project.place, **project}
    return {"silo": links["silo_id"], "tenant": links["tenant_id"], "project": project["id"]}


def test_an_image_is_named_by_uuid_prefix_name_or_name_at_version(cli, api):
    old = api.add("Image", name="base", version="20")
    new = api.add("Image", name="base", version="22", description="")

    assert cli("image show", new["id"], "-j").json["version"] == "22"
    assert [call.path for call in api.calls()] == [f"/v1/images/{new['id']}"] * 2

    for ref in (new["id"][:8], "base@22"):
        assert cli("image show", ref).fields["id"] == new["id"]
    shown = cli("image show base@20 --output name,sha256").lines
    assert shown == ["name    base", f"sha256  {old['sha256']}"]

    ambiguous = cli("image show base").fails(1, '"base" matches 2 images')
    assert f"{old['id'][:8]} base@20" in ambiguous.err
    cli("image show base@21").fails(3, 'no image with name or id "base@21"')

    details = cli("image show base@22").fields
    assert (details["description"], details["source_url"], details["grants"]) == ("-", "-", "0")
    assert "owner" not in details


@pytest.mark.parametrize(
    ("flags", "query"),
    [
        ("", {"scope": "public"}),
        ("--scope Tenant --tenant default", {"scope": "tenant", "tenant": "{tenant}"}),
        (f"--scope tenant {BOTH}", {"scope": "tenant", "tenant": "{tenant}"}),
        (f"--scope project {BOTH}", {"scope": "project", "project": "{project}"}),
        ("--scope silo", {"scope": "silo"}),
        ("--scope silo --silo default", {"scope": "silo", "silo": "{silo}"}),
        ("--scope public --silo default", {"scope": "public"}),
        ("--scope user", {"scope": "user"}),
    ],
)
def test_a_listing_sends_its_scope_the_one_id_that_selects_within_it(cli, api, place, flags, query):
    cli(f"image list {flags}").ok()
    sent = api.calls("image_list")[0].query
    wanted = {name: value.format(**place) for name, value in query.items()}
    assert sent == {"limit": "500", **wanted}


def test_a_listing_refuses_a_scope_or_a_column_it_does_not_know(cli, api):
    cli("image list --scope TENANT").fails(1, 'unknown scope "TENANT"; expected one of: public,')
    cli("image list --output name,missing").fails(2, "unknown column")
    cli("image ls --scope silo --silo nowhere").fails(3, "no silo")
    assert not api.calls("image_list")


def test_listings_read_every_page_and_show_what_each_scope_can_use(cli, api, place):
    other = api.add("Silo", name="other")
    api.page_size = 2
    names = {}
    for name, owner in [
        ("everyone", {}),
        ("silo-wide", {"silo_id": place["silo"]}),
        ("elsewhere", {"silo_id": other["id"]}),
        ("tenant-wide", {"tenant_id": place["tenant"]}),
        ("project-only", {"project_id": place["project"]}),
        ("mine", {"user_id": api.add("UserView")["id"]}),
    ]:
        names[name] = api.add("Image", name=name, **owner)

    def listed(*words):
        return sorted(cli(*words).column("NAME"))

    assert listed("image list") == ["everyone"]
    assert listed("silo image ls default") == ["silo-wide"]
    assert listed("tenant image list default") == ["everyone", "silo-wide", "tenant-wide"]
    assert listed("tenant project image ls default default") == [
        *("everyone", "project-only", "silo-wide", "tenant-wide"),
    ]
    assert listed("auth image list") == ["mine"]
    owners = cli("silo image list default -o name,owner,scope").rows
    assert owners == [{"NAME": "silo-wide", "OWNER": place["silo"][:8], "SCOPE": "silo"}]


REGISTRATIONS = [
    ("image add", {"kind": "public"}, "Registered public image {id}"),
    (
        "silo image add default",
        {"kind": "silo", "silo_id": "{silo}"},
        "Registered image {id} in silo {silo}",
    ),
    (
        "tenant image add default",
        {"kind": "tenant", "tenant_id": "{tenant}"},
        "Registered tenant image {id} in tenant {tenant}",
    ),
    (
        "tenant project image add default default",
        {"kind": "project", "project_id": "{project}"},
        "Registered project image {id} in project {project}",
    ),
    ("auth image add", {"kind": "user", "user_id": "{user}"}, "Registered user-scoped image {id}"),
]


@pytest.mark.parametrize(("command", "scope", "line"), REGISTRATIONS, ids=lambda x: str(x)[:20])
def test_a_registration_sends_its_scope_and_shows_what_was_made(
    cli, api, place, command, scope, line
):
    user = api.add("UserView")
    api.reply("current_user_view", {"id": user["id"]})
    ids = {**place, "user": user["id"]}

    cli(f"{command} {FIELDS} --json --no-headers").fails(2)
    assert not api.changes(), "a refused output flag registers nothing"

    shown = cli(f"{command} {FIELDS}")
    body = api.call("image_create").json
    assert body == {
        "description": "",
        "name": "base",
        "os": "linux",
        "scope": {name: value.format(**ids) for name, value in scope.items()},
        "sha256": SHA,
        "size_bytes": 7,
        "version": "22",
    }
    image = api.one("Image")
    assert shown.lines[0] == line.format(id=image["id"], **ids)
    assert f"sha256       {SHA}" in shown.lines


def test_a_registration_sends_what_it_is_given_and_leaves_the_checks_to_the_server(cli, api):
    pinned = "0E7B3C1A5D2F4B6E9A107C4D8E2F1B3A"
    made = cli(f"image add {FIELDS} --source-url https://m/x --description d -j --id", pinned).json
    assert made["id"] == "0e7b3c1a-5d2f-4b6e-9a10-7c4d8e2f1b3a"
    body = api.call("image_create").json
    assert (body["id"], body["source_url"], body["description"]) == (made["id"], "https://m/x", "d")

    cli("image add --name n --os o --version v --size-bytes 0 --sha256 AB").fails(
        2, "create public image"
    )
    cli("image add --name n --os o --version v --size-bytes -1 --sha256", SHA).fails(2)
    cli(f"silo image add nowhere {FIELDS}").fails(3, "no silo")
    assert len(api.calls("image_create")) == 2


def test_a_silo_deletes_and_shows_only_its_own_images(cli, api, place):
    other = api.add("Silo", name="other")
    ours = api.add("Image", name="base", silo_id=place["silo"])
    theirs = api.add("Image", name="base", silo_id=other["id"])
    public = api.add("Image", name="shared")

    for ref in (theirs["id"], public["id"], "shared"):
        cli("silo image rm default", ref, "--yes").fails(3, "in silo")
        cli("silo image show default", ref).fails(3, "in silo")
    assert cli("silo image show other base").fields["id"] == theirs["id"]

    planned = cli("silo image delete default base --dry-run")
    assert f"delete image {ours['id']}" in planned.err
    assert not api.changes()

    cli("silo image rm default base --yes").ok()
    assert api.call("image_delete").path == f"/v1/images/{ours['id']}"
    assert [image["id"] for image in api.all("Image")] == [theirs["id"], public["id"]]
    plans = cli.home.glob(".local/state/corvel/corveladm/runs/*/plan.json")
    assert {json.loads(plan.read_text())["command"] for plan in plans} == {"image delete"}


def test_delete_asks_first_and_names_the_image_by_its_id(cli, api):
    image = api.add("Image", name="base", version="22")
    cli("image delete base@22").fails(2)
    assert not api.changes()
    cli("image rm base@22 -y").ok()
    assert api.call("image_delete").path == f"/v1/images/{image['id']}"

    image = api.add("Image", name="base")
    api.fail("image_delete", 409, "in use by 3 instances")
    cli("image rm", image["id"], "-y").fails(1, "delete image")


@pytest.mark.parametrize(
    ("flag", "owner", "label"),
    [
        ("--global", {"kind": "global"}, "global"),
        ("--system", {"kind": "system"}, "system"),
        ("--silo default", {"kind": "silo", "silo_id": "{silo}"}, "silo {silo}"),
        ("--tenant default", {"kind": "tenant", "tenant_id": "{tenant}"}, "tenant {tenant}"),
    ],
)
def test_set_owner_moves_an_image_to_the_one_owner_given(cli, api, place, flag, owner, label):
    image = api.add("Image", name="relay")
    planned = cli(f"image set-owner relay {flag} -n").ok()
    assert f"set image {image['id']} owner to {label.format(**place)}" in planned.err
    assert not api.changes()

    cli(f"image set-owner relay -y {flag}").ok()
    call = api.call("image_promote")
    assert call.path == f"/v1/images/{image['id']}/promote"
    assert call.json == {"owner": {name: value.format(**place) for name, value in owner.items()}}


def test_set_owner_takes_exactly_one_owner(cli, api):
    api.add("Image", name="relay")
    for flags in ("", "--global --silo default", "--system --global"):
        cli(f"image set-owner relay -y {flags}").fails(2)
    cli("image set-owner nothing --silo nowhere -y").fails(3, "no image")
    cli("image set-owner relay --silo nowhere -y").fails(3, "no silo")
    assert not api.changes()
