"""The output flags, which every command shares; `vpc` stands for them all."""

import pytest
import yaml


@pytest.fixture
def vpcs(api):
    return [
        api.add("Vpc", name="web", vni=900, description="true"),
        api.add("Vpc", name="日本", vni=80, description="0x1f", ipv4_block="10.1.0.0/16"),
        api.add("Vpc", name="cafe\u0301", vni=10000, description="1.0"),
    ]


def test_columns_are_aligned_by_display_width(cli, vpcs):
    assert cli("vpc list -o name,vni,description").lines == [
        "NAME    VNI  DESCRIPTION",
        "cafe\u0301  10000  1.0",
        "web     900  true",
        "日本     80  0x1f",
    ]


@pytest.mark.parametrize(
    "flags, vnis",
    [
        ("-s vni", [80, 900, 10000]),
        ("--sort=-vni --limit 2", [10000, 900]),
        ("--sort= --limit 0", []),
        ("-s no.such,description", [80, 10000, 900]),
    ],
)
def test_tables_and_documents_hold_the_same_rows(cli, vpcs, flags, vnis):
    assert [int(line) for line in cli(f"vpc list -H -o vni {flags}").lines] == vnis
    as_json = cli(f"vpc list -j {flags}").json
    assert [vpc["vni"] for vpc in as_json] == vnis
    assert yaml.safe_load(cli(f"vpc list --format yaml {flags}").ok().out) == as_json


@pytest.mark.parametrize(
    "command, message",
    [
        ("vpc list -j --format yaml", "-j means --format json; pass one or the other"),
        ("vpc list -j -H", "-H omits the table header"),
        ("vpc list -o nme", 'unknown column "nme"; known columns: shortid, id, name,'),
        ("vpc list --sort=-nme", 'unknown sort column "nme"'),
        ("vpc list --sort=--nme", 'unknown sort column "nme"'),
        ("vpc list --sort=--name", 'unknown sort column "-name"'),
        ("vpc create --name web -j -o id", "-o selects table columns"),
        ("vpc create --name web -o nme", 'unknown field "nme"; known fields: created_at,'),
        ("vpc create --name web --sort=-nme", 'unknown field "nme"; known fields: created_at,'),
        ("vpc list -o id,,name", 'unknown column ""; known columns: shortid, id, name,'),
        ("vpc list -j -o id,,name", "-o selects table columns; with --json or --format use jq"),
    ],
)
def test_bad_flags_are_refused_before_any_request(cli, api, command, message):
    cli(command).fails(2, message)
    assert not api.calls()


def test_a_record_view_skips_empty_columns(cli, api):
    api.add("Project", name="dev")
    api.add("Vpc", name="web")
    assert cli("vpc show web -o ,name,").lines == ["name  web"]
    assert cli("vpc show web -o ,").out == ""
    created = cli("vpc create --name db --tenant default --project dev -o id,,name").lines
    assert [line.split()[0] for line in created] == ["id", "name"]


def test_a_created_record_is_shown_even_if_it_lacks_a_field(cli, api):
    api.add("Project", name="dev")
    run = cli("vpc create --name web --tenant default --project dev -o name,ipv6_block")
    assert run.lines == ["name        web", "ipv6_block  -"]


def test_server_text_is_scrubbed_except_in_documents(cli, api):
    hostile = "a\x1b[2J\n\x9bb\u202ec\u2067d"
    api.add("Vpc", name="web", description=hostile)
    assert cli("vpc list -H -o description").lines == ["a?[2J??b?c?d"]
    assert cli("vpc show web -o description").lines == ["description  a?[2J??b?c?d"]
    assert cli("vpc show web -j").json["description"] == hostile
    assert yaml.safe_load(cli("vpc show web --format yaml").out)["description"] == hostile
    api.fail("vpc_view", 409, "busy\u202e ydub")
    assert "busy? ydub" in cli("vpc show", api.one("Vpc")["id"]).fails(1).err


def test_output_that_cannot_be_written_is_a_failure(cli, vpcs):
    cli.shell("corveladm vpc list >/dev/full").fails(1, "No space left on device")
