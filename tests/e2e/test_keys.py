"""API keys and SSH keys."""

import re

import pytest

from standins import new_id, timestamp

KEY = "ssh-ed25519 AAAAC3Nza ann@laptop"


def test_an_api_key_is_minted_only_when_its_secret_can_be_shown(cli, api):
    cli("api-key create --output secrte").fails(2, 'unknown field "secrte"')
    assert not api.calls()

    api.reply("current_user_api_key_create", {"secret": "cvl_once"})
    shown = cli("api-key create --scope read-only --output secret,bound_to_cn")
    assert shown.lines == ["secret       cvl_once", "bound_to_cn  -"]
    assert cli("api-key create -j --description", "").json["secret"] == "cvl_once"

    labelled, blank = (call.json for call in api.calls())
    assert labelled["scope"] == "read_only"
    assert re.fullmatch(r"Created by corveladm 0.4.0 on [-\d]+ [:\d]+ UTC", labelled["description"])
    assert blank == {"description": "", "scope": "full"}


def test_api_keys_list_newest_first_and_go_by_description(cli, api):
    old = api.add("ApiKeyView", description="ci", created_at=timestamp(days=-9))
    new = api.add("ApiKeyView", description="backup", created_at=timestamp(days=-1))
    assert cli("api-key ls").column("DESCRIPTION") == ["backup", "ci"]

    assert f"delete api key {old['id']}" in cli("api-key rm ci -y").ok().err
    assert api.all("ApiKeyView") == [new]

    api.forget_calls()
    cli("api-key delete -y", new["id"]).ok()
    assert [call.method for call in api.calls()] == ["DELETE"]


def test_a_tenant_key_from_a_file(cli, api):
    tenant = api.add("Tenant", name="acme")["id"]
    cli.file("id.pub", KEY + "\n")
    lines = cli("tenant ssh-key add acme --name ann --public-key-file id.pub").lines

    key = api.one("SshKey")
    assert api.call("ssh_key_create").json == {
        "description": "",
        "name": "ann",
        "public_key": KEY + "\n",
        "scope": {"kind": "tenant", "tenant_id": tenant},
    }
    assert lines[:-1] == [
        f"Registered tenant ssh key {key['id']} in tenant {tenant}",
        f"  scope:       Tenant {{ tenant_id: {tenant} }}",
        "  name:        ann",
        "  description: ",
        f"  fingerprint: {key['fingerprint']}",
        f"  public_key:  {KEY}",
    ]


@pytest.mark.parametrize(
    "flags, code, message",
    [
        ("", 1, "--public-key or --public-key-file is required"),
        ("--public-key-file gone", 1, "read public key from gone"),
        ("--public-key-file binary", 1, "read public key from binary"),
        ("--public-key-file binary --public-key x", 2, "cannot be used with"),
    ],
)
def test_a_key_that_cannot_be_had_sends_nothing(cli, api, flags, code, message):
    cli.file("binary", b"\xff")
    cli(f"auth ssh-key add --name ann {flags}").fails(code, message)
    assert not api.calls()


def test_my_own_keys(cli, api):
    added = cli("auth ssh-key add --name ann --public-key", KEY).lines
    assert added[0] == f"Registered user-scoped ssh key {api.one('SshKey')['id']}"
    assert api.call("current_user_ssh_key_create").json["public_key"] == KEY
    assert cli("auth ssh-key ls").column("NAME") == ["ann"]


def test_listing_pages_and_looks_for_the_tenant_in_the_stored_silo(cli, api):
    silo = api.add("Silo", name="lab")
    acme = api.add("Tenant", name="acme", silo=silo)
    api.add("Tenant", name="acme", silo=api.add("Silo", name="other"))
    api.reply("ssh_key_list", [{"name": name} for name in "cab"])
    api.page_size = 2

    cli("ssh-key list --tenant acme").fails(1, "matches 2 tenants")
    assert cli("key ls --tenant acme --silo lab").column("NAME") == ["a", "b", "c"]
    assert cli("tenant ssh-key ls", acme["id"]).column("NAME") == ["a", "b", "c"]
    cli.scope(silo=silo)
    cli("ssh-key list --tenant acme").ok()
    assert {call.query["tenant"] for call in api.calls("ssh_key_list")} == {acme["id"]}


def test_show_and_delete_an_ssh_key(cli, api):
    key = api.add("SshKey", name="ann", scope={"kind": "user", "user_id": new_id()})
    assert cli("ssh-key show -j", key["id"]).json == key
    assert f"delete ssh key {key['id']}" in cli("ssh-key rm -y", key["id"]).ok().err
    assert not api.all("SshKey")
