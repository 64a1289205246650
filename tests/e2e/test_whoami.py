"""`whoami`: what is known here, then what the server says."""

import re

import pytest

HEALTH = {"version": "0.4.1", "build": "release", "git_sha": "abc123"}


@pytest.fixture
def me(api):
    user = api.add("UserView", username="ops", capabilities=["storage-admin", "system-read"])
    api.reply("health_view", HEALTH)
    api.reply("current_user_view", {"id": user["id"], "username": "ops"})
    return user


def test_an_api_key(cli, api, me):
    tenant = api.add("Tenant", name="acme")
    cli.scope(tenant=tenant)

    assert cli("whoami").lines == [
        f"endpoint:      {api.url}",
        "  client:      corveladm 0.4.0",
        "credential:    api key from CORVELADM_API_KEY",
        "scope defaults:",
        "  silo:        -",
        f"  tenant:      {tenant['id']}",
        "  project:     -",
        "  expires:     n/a",
        "  scope:       unknown (not reported by the server)",
        f"principal:     ops (user {me['id']})",
        "  kind:        api key                       root: no   federated: no",
        "  tenant:      -                                     silo: -",
        "server:        corveld 0.4.1 (build release, git abc123)",
        "capabilities:",
        "  system-read         granted",
        "  system-operate      not granted",
        "  system-config-write not granted",
        "  storage-admin       granted",
    ]
    assert api.call("health_view").bearer is None


def test_a_session_is_reported_as_it_is_after_its_refresh(cli, api, me):
    me["is_root"] = True
    cli.sign_in(access_seconds=-1)

    report = cli("whoami --json").json
    assert report["credential"] == {
        "kind": "session",
        "source": f"session token from {cli.config_path}",
        "expires_at": cli.config["tokens"]["access_expires_at"],
        "refresh_expires_at": cli.config["tokens"]["refresh_expires_at"],
    }
    assert report["principal"]["kind"] == "local password login"
    assert report["capabilities"]["not_granted"] == []
    assert report["endpoint"]["unreachable"] is None
    assert re.search(r"expires:     in \w+ \(.*Z\); refresh valid for \w+", cli("whoami").out)


def test_capabilities_that_the_credential_may_not_read(cli, api, me):
    api.fail("system_user_view", 404)
    assert "`corveladm system user show ops`" in cli("whoami").lines[-1]


def test_the_text_is_printed_whatever_fails_and_the_document_is_not(cli, api, me):
    api.fail("health_view", 500)
    run = cli("whoami").fails(1, f"the server at {api.url} is unreachable")
    assert "principal:     ops" in run.out and "server:        unreachable (" in run.out
    assert cli("whoami --json").fails(1).out == ""

    run = cli("whoami --api-key wrong").fails(4, "GET /v1/me")
    assert "api key from --api-key" in run.out and "not available (no valid session)" in run.out

    cli.sign_out()
    cli("whoami").fails(2, "no endpoint configured")
