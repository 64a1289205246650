"""The OAuth library against a provider that shares no code with it."""

import json
from urllib.request import urlopen

import pytest

from standins.oidc import CLIENT_ID


@pytest.fixture
def grant(program, oidc):
    probe = program("oauth-probe")
    return lambda *words, client=CLIENT_ID: probe.spawn("", oidc.issuer + "/", client, *words)


def test_a_device_signs_in_and_refreshes(grant, oidc):
    device = grant("device", "openid profile admin")
    oidc.approve(account="ada")
    first = device.wait().json
    assert oidc.account_of(first["access_token"]) == "ada"
    assert first["scope"] == "openid profile admin" and first["id_token"]

    second = grant("refresh", first["refresh_token"]).wait().json
    assert second["access_token"] != first["access_token"]
    assert oidc.account_of(second["access_token"]) == "ada"

    grant("refresh", first["refresh_token"]).wait().fails(1, "oauth error: invalid_grant")


@pytest.mark.parametrize("decision, message", [
    ("deny", "the device authorization was denied"),
    ("expire", "the device authorization expired"),
])
def test_a_code_that_is_not_approved_ends_the_wait(grant, oidc, decision, message):
    device = grant("device", "openid")
    getattr(oidc, decision)()
    device.wait().fails(1, message)


def test_an_unknown_client_is_refused(grant):
    grant("device", "openid", client="stranger").wait().fails(1, "oauth error: invalid_client")


def test_paths_outside_the_realm_reach_the_identity_service(oidc, identity):
    identity.reply("healthz", {"status": "ok", "client_rotation": 1})
    assert json.load(urlopen(f"{oidc.url}/healthz"))["client_rotation"] == 1
