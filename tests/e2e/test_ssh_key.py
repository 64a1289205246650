"""SSH keys: the operator's own and a tenant's."""

import pytest

from standins import new_id

KEY = "ssh-ed25519 AAAAC3Nza ann@laptop"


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
