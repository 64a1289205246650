"""Tenants, their users, projects and identity provider, and the capabilities of operators."""

import pytest

from standins import new_id

IDP_SET = "tenant idp set acme --issuer-url https://idp --client-id console"


@pytest.fixture
def acme(api):
    return api.add("Tenant", name="acme")


def test_the_silo_named_default_stands_in(cli, api):
    lab = api.add("Silo", name="lab")
    cli("tenant list").fails(1, "no `default` silo found; pass --silo <id>")

    default = api.add("Silo", name="default")
    assert cli("tenant create --name acme -j").json["silo_id"] == default["id"]
    assert cli("tenant create --name globex --silo lab -j").json["silo_id"] == lab["id"]
    assert cli("tenant ls").column("NAME") == ["acme"]
    assert cli("tenant ls --silo lab").column("SILO") == [lab["id"][:8]]


def test_show_and_delete_stay_within_the_silo(cli, api, acme):
    api.add("Silo", name="lab")
    cli("tenant rm lab", acme["id"], "-y").fails(3, "in silo")
    shown = cli("tenant show default acme --output name,storage_cluster_id")
    assert shown.lines == ["name                acme", "storage_cluster_id  -"]

    planned = cli("tenant delete default acme --dry-run").ok()
    assert f"delete tenant {acme['id']} in silo {acme['silo_id']}" in planned.err
    assert not api.changes()
    cli("tenant delete default acme -y").ok()
    assert not api.all("Tenant")


def test_create_user_never_shows_the_password(cli, api, acme):
    create = "tenant create-user default acme --username ann --password hunter2 -v"
    assert cli(create, "--output", "username").lines == ["username  ann"]
    call = api.call("silo_tenant_user_create")
    assert call.json == {"password": "hunter2", "username": "ann"}
    assert call.params["tenant"] == acme["id"]

    api.fail("silo_tenant_user_create", 409, "name taken")
    assert "hunter2" not in cli(create).fails(1, "create tenant user").err


def test_projects(cli, api, acme):
    project = cli("tenant project create acme --name shop -j").json
    assert api.call("project_create").json == {"description": "", "name": "shop"}
    assert cli("tenant project ls acme").column("TENANT") == [acme["id"][:8]]
    assert cli("tenant project show acme shop -j").json == project

    deleted = cli("tenant project rm acme shop -y").ok()
    assert f"delete project {project['id']} in tenant {acme['id']}" in deleted.err
    assert not api.all("Project")


def test_idp_takes_its_secret_from_a_pipe(cli, api, acme):
    run = cli(f"{IDP_SET} --audience api --client-secret-stdin", stdin=" s3cret \r\nmore\n")
    assert run.lines == [
        f"IdP configured for tenant {acme['id']}",
        "  issuer_url: https://idp",
        "  client_id:  console",
        "  audience:   api",
    ]
    assert api.call("tenant_idp_update").json["client_secret"] == " s3cret "
    assert cli("tenant idp get acme --output client_id").lines == ["client_id  console"]

    assert f"remove the IdP config of tenant {acme['id']}" in cli("tenant idp rm acme -y").ok().err
    assert api.call("tenant_idp_delete").params == {"tenant_id": acme["id"]}


def test_idp_asks_for_its_secret_without_echo(cli, api, acme):
    cli(IDP_SET).fails(1, "read client secret from terminal")

    terminal = cli.pty(IDP_SET)
    terminal.expect("OIDC client secret: ").secret("s3cret")
    terminal.wait().ok()
    assert "s3cret" not in terminal.text
    assert api.call("tenant_idp_update").json["client_secret"] == "s3cret"


def test_capabilities_go_by_either_spelling(cli, api):
    user = new_id()
    path = f"/v1/system/users/{user}/capabilities/system-read"
    cli("system user-grant", user, "root").fails(1, 'unknown capability "root"; expected one of')

    api.reply("system_user_capability_grant", {"capabilities": ["system-read"]})
    assert cli("system user-grant", user, "SystemRead").lines == [
        f"Granted SystemRead to {user}. User now carries 1 capability.",
        "  - SystemRead",
    ]
    revoked = cli("system user-revoke -y", user, "system-read").ok()
    assert f"revoke system-read from user {user}" in revoked.err
    assert [(c.method, c.path) for c in api.calls()] == [("PUT", path), ("DELETE", path)]
