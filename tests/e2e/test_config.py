"""Cluster settings, image pin holds and feature gates."""

import pytest

from standins.admin.settings import add_setting

TENANTS = "sandbox.feature.fork.tenants"
PIN = "sandbox.rootfs_image"
ID = "3f2a9c1e-0000-4000-8000-00000000000a"


def test_list_and_get(cli, api):
    add_setting(api, "b.url", "http://x", default=None, description="Where", env_override="B_URL")
    add_setting(api, "a.secs", 30, restart_required=True, description="How often")

    assert cli("config ls").lines == [
        "KEY     VALUE     DEFAULT  RESTART  ENV",
        "a.secs  30        30       yes      -",
        "b.url   http://x  -        no       B_URL",
    ]
    assert cli("config get b.url").lines == [
        "b.url = http://x",
        "  default:     (unset)",
        "  restart:     no",
        "  env override: B_URL (this is shadowing the stored value at boot)",
        "  Where",
    ]
    assert cli("config get a.secs -j").json["value"] == 30
    cli("config get nothing").fails(4, "get config key")


@pytest.mark.parametrize(
    "key, text, value",
    [
        ("plain", " 30 ", 30),
        ("plain", "null", None),
        ("plain", '"30"', "30"),
        ("plain", " a,b", " a,b"),
        ("plain", "", ""),
        ("api.names", "a.example, ,b.example,", ["a.example", "b.example"]),
        ("preview.domains", "", []),
        ("preview.domains", "[1", "[1"),
        (TENANTS, " none ", []),
        (TENANTS, f"{ID.upper()},, {ID.replace('-', '')}", [ID, ID]),
        (TENANTS, ' ["acme"]', ["acme"]),
        ("sandbox.feature.other.tenants", "none", "none"),
    ],
)
def test_set_reads_the_value_by_its_key(cli, api, key, text, value):
    add_setting(api, key, "old")
    cli("config set", key, text).ok()
    assert api.call("config_update").json == {"value": value}


def test_set_reports_what_was_stored(cli, api):
    add_setting(api, TENANTS, [], restart_required=True, env_override="FORK")

    cli("config set", TENANTS, f"{ID},acme").fails(1, 'by commas; "acme" is not one')
    assert not api.changes()
    assert cli("config set -j", TENANTS, ID).lines == [
        f'{TENANTS} = ["{ID}"]',
        "saved; restart corveld to apply",
        "note: FORK is set in corveld's environment and will shadow this value at boot",
    ]


@pytest.mark.parametrize(
    "held, writes", [(None, [[PIN], "v2"]), (["x"], [["x", PIN], "v2"]), ([PIN, "x"], ["v2"])]
)
def test_a_hold_is_written_before_the_value(cli, api, held, writes):
    add_setting(api, "image_pins.held", held)
    add_setting(api, PIN, "v1")

    assert cli(f"config set {PIN} v2 --hold").lines == [
        f"{PIN} is held: the intent reconciler leaves it alone",
        f"{PIN} = v2",
        "saved",
    ]
    assert [call.json["value"] for call in api.changes()] == writes


def test_a_failed_hold_leaves_the_value(cli, api):
    held = add_setting(api, "image_pins.held", [1])

    cli("config set metrics.backend x --hold").fails(1, "only an image pin: network.gateway_image, ")
    cli(f"config set {PIN} v2 --hold").fails(1, "image_pins.held is not a list of keys")
    assert not api.changes()

    held["value"] = []
    api.fail("config_update", 500)
    assert cli(f"config set {PIN} v2 --hold").fails(1, "hold image pin").out == ""
    assert api.call("config_update").params == {"key": "image_pins.held"}


def test_reset_shows_both_values_and_asks(cli, api):
    entry = add_setting(api, "a", "fast", default=None, restart_required=True)

    plan = 'reset a from "fast" to its default null (takes effect on the next corveld restart)'
    assert plan in cli("config reset a --dry-run").ok().err
    cli("config reset a").fails(2)
    cli("config reset a --yes -j --format yaml").fails(2)
    assert not api.changes()

    cli("config reset a --yes").ok()
    assert entry["value"] is None


def test_features(cli, api):
    add_setting(api, "sandbox.feature.memory", 7, default="on")
    add_setting(api, "sandbox.feature.fork", "allowlist", default="off")
    add_setting(api, TENANTS, ["a", "b"])
    add_setting(api, "sandbox.feature.ports.tenants", ["without a gate"])
    previews = add_setting(api, "preview.domains", ["a", "b", "c"])

    assert cli("config features").lines == [
        "FEATURE          MODE       DEFAULT  TENANTS",
        "fork             allowlist  off      a,b",
        "memory                      on       -",
        "preview.domains  on         off      -",
    ]
    for domains, mode, description in [
        (None, "off", "no preview domain: previews are off"),
        (["a"], "on", "previews are served on a"),
        (["a", "b", "c"], "on", "previews are served on a (primary) and b, c"),
    ]:
        previews["value"] = domains
        row = cli("config features -j").json[-1]
        assert list(row) == ["default", "description", "feature", "mode", "tenants"]
        assert (row["mode"], row["description"]) == (mode, description)
