"""Layered guest metadata."""

import pytest


@pytest.fixture
def web(api):
    project = api.add("Project", name="shop", tenant=api.add("Tenant", name="acme"))
    return api.add("Instance", name="web", project=project, host_cn_uuid=api.add("CnView"))


@pytest.mark.parametrize(
    ("scope", "kind"),
    [("silo", "Silo"), ("tenant", "Tenant"), ("project", "Project"), ("instance", "Instance")],
)
def test_an_entry_is_set_listed_and_unset_at_each_scope(cli, api, web, scope, kind):
    owner = api.one(kind)
    layer = f"--scope {scope} --id {owner['name']}"

    assert "generation            1" in cli(f"meta set {layer} --key config/a --value b").lines
    assert api.call("system_meta_entry_update").target == (
        f"/v1/system/meta/{scope}/{owner.key}/entry?key=config%2Fa"
    )
    assert cli(f"meta ls {layer}").rows == [
        {"KEY": "config/a", "VISIBLE": "yes", "WRITABLE": "no", "BY": "operator", "VALUE": '"b"'}
    ]

    deleted = cli(f"meta unset {layer} --key config/a")
    assert deleted.lines == [f"deleted config/a from {scope} {owner.key}"]
    cli(f"meta get {layer} --key config/a").fails(4, "NotFound", "system_meta_entry_view")
    cli(f"meta ls --scope {scope} --id nobody").fails(3, f"no {scope} ")


@pytest.mark.parametrize(
    ("value", "flags", "body"),
    [
        ("42", "", {"value": 42}),
        ('"42"', "--guest-visible false", {"value": "42", "guest_visible": False}),
        (' {"a": null} ', "--guest-writable", {"value": {"a": None}, "guest_writable": True}),
        ("null", "", {"value": None}),
        (" 10.0.0.2", "", {"value": " 10.0.0.2"}),
        ("", "", {"value": ""}),
    ],
)
def test_a_value_is_json_or_else_a_string(cli, api, web, value, flags, body):
    cli(f"meta set --scope instance --id web --key guest/k {flags} --value", value).ok()
    assert api.call("system_meta_entry_update").json == body


def test_set_refuses_its_output_flags_first(cli, api, web):
    showing = "meta set --scope instance --id web --key k --value v -o"
    for name in ("colour", "entry.colour", "generation.key"):
        cli(showing, name).fails(2, f'unknown field "{name}"')
    assert not api.changes()
    assert cli(showing, "entry.value").fields == {"entry.value": "v"}


def test_the_realized_view_names_the_layer_that_won(cli, api, web):
    realized = "meta realized --instance web"
    assert cli(realized).lines == [f"(no realized metadata for instance {web.key})"]

    cli("meta set --scope tenant --id acme --key größe --value 1").ok()
    cli("meta set --scope tenant --id acme --key role --value any").ok()
    cli("meta set --scope instance --id web --key role --value [1,2]").ok()
    assert cli(realized).lines == [
        f"realized metadata for instance {web.key} (2 entries):",
        f"  {'KEY':40}  FROM        VISIBLE   WRITABLE  VALUE",
        f"  {'größe':40}  tenant      no        no        1",
        f"  {'role':40}  instance    yes       no        [1,2]",
    ]


def test_what_a_guest_wrote_cannot_steer_the_terminal(cli, api, web):
    key, value = "guest/\x1b[2J\nforged", {"a\x9b": "\x7f\x1b"}
    entry = {"key": key, "value": value, "updated_by": "guest\r", "guest_visible": True}
    entry.update(guest_writable=True, updated_at="2026-01-02T03:04:05.250Z")
    api.state.metadata["instance", web.key] = {key: entry}
    layer = "--scope instance --id web"

    assert cli(f"meta get {layer} --key", key).lines == [
        "key:            guest/?[2J?forged",
        "guest_visible:  true",
        "guest_writable: true",
        "updated_by:     guest?",
        "updated_at:     2026-01-02 03:04:05.250 UTC",
        "value:",
        "  {",
        '    "a?": "?\\u001b"',
        "  }",
    ]
    for command in (f"meta list {layer}", "meta realized --instance web"):
        row = cli(command).lines[-1]
        assert "guest/?[2J?forged" in row and row.endswith('{"a?":"?\\u001b"}')
    assert cli(f"meta get {layer} -j --key", key).json["value"] == value
