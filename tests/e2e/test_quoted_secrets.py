"""A secret sent in a request body stays hidden when the reply quotes the request back."""

import base64
import json
from urllib.parse import quote, quote_plus

import pytest
from standins import Refusal

SECRET = 'pa\\5s"w0rd'  # JSON and the reader's complaints both escape it.
SHOWN = "5s"
CN = "3f2a9c1e-0000-4000-8000-000000000001"

COMMANDS = {
    "silo_tenant_user_create": (
        "tenant create-user default acme --username ann --password",
        "password",
    ),
    "tenant_idp_update": (
        "tenant idp set acme --issuer-url https://idp --client-id c --client-secret-stdin",
        "client_secret",
    ),
    "cn_root_password_update": ("cn root-password cn1 --password-stdin", "password"),
    "auth_login": ("login --username operator --password-stdin", "password"),
    "auth_refresh": ("silo list", "refresh_token"),
}


def quote_the_request(call):
    raise Refusal(400, f"cannot take {SECRET} in {json.dumps(call.json)}")


@pytest.fixture(autouse=True)
def owners(api):
    api.add("Tenant", name="acme")
    api.add("CnView", server_uuid=CN, hostname="cn1")


@pytest.mark.parametrize("op", COMMANDS)
@pytest.mark.parametrize(
    "script, shows",
    [
        (lambda api, op: api.on(op, quote_the_request), "cannot take <redacted> in {"),
        (lambda api, op: api.raw(op, f"<html>{SECRET}</html>", status=502), ""),
        (lambda api, op: api.raw(op, {"id": SECRET}), ""),
        (lambda api, op: api.drop(op), ""),
    ],
    ids=["refusal", "error page", "undecodable reply", "no reply"],
)
def test_a_secret_is_never_quoted_back(cli, api, op, script, shows):
    words, field = COMMANDS[op]
    script(api, op)
    given = {"args": [SECRET]} if words.endswith("--password") else {"stdin": SECRET + "\n"}
    for flags in ("", "-v", "-v -j"):
        if op == "auth_refresh":  # afresh: a refresh that went unanswered is not sent again soon
            cli.configure(tokens={**cli.sign_in(access_seconds=-1), "refresh_token": SECRET})
        sent = len(api.calls(op))
        run = cli(words, *given.get("args", []), *flags.split(), stdin=given.get("stdin"),
                  env={"CORVELADM_LOG": "trace"})
        assert run.code != 0 and shows in run.err
        assert SHOWN not in run.out + run.err
        assert len(api.calls(op)) > sent and api.calls(op)[-1].json[field] == SECRET


KEY = 'k3y"\\/+ %9&~'  # in every form that a reply may quote it in


def forms(secret):
    escaped = json.dumps(secret)[1:-1]
    return {secret, escaped, json.dumps(secret, ensure_ascii=False)[1:-1], quote(secret), quote_plus(secret)}


def test_the_credential_of_any_command_is_never_quoted_back(cli, api):
    api.tokens.add(KEY)
    api.add("Project")
    echo = " ".join(sorted(forms(KEY)))

    def quote_the_key(call):
        raise Refusal(400, f"bad key {echo}", request_id=f"id {echo}", headers={"x-echo": quote(KEY)})

    api.on("vpc_list", quote_the_key)
    for flags in ("", "-v"):
        run = cli("vpc list --api-key", KEY, *flags.split()).fails(2, "bad key <redacted>")
        assert "request id: id <redacted>" in run.err
        for form in forms(KEY) | forms(api.token):
            assert form not in run.out + run.err, form
    assert api.calls("vpc_list")[0].bearer == KEY


def test_a_secret_in_other_bytes_and_encodings_is_never_quoted_back(cli, api):
    password = "pässwörd-5s"  # which the server sends back as ISO 8859-1 bytes
    key = "k3y-abcdef-5s"
    encoded = base64.b64encode(key.encode()).decode()

    def echo_password(call):
        raise Refusal(401, "no", headers={"www-authenticate": f'Basic error="{password}"',
                                          "x-echo": password})

    def echo_key(call):
        raise Refusal(401, "no", headers={"x-echo": f"{encoded} {encoded.rstrip('=')} {key.upper()}"})

    api.on("auth_login", echo_password)
    run = cli("login --username operator --password-stdin -v", stdin=password + "\n",
              env={"CORVELADM_LOG": "trace"})
    assert run.code != 0
    assert "5s" not in run.out + run.err and "w\ufffdrd" not in run.err

    api.tokens.add(key)
    api.add("Project")
    api.on("vpc_list", echo_key)
    run = cli("vpc list -v --api-key", key)
    assert run.code != 0 and "<redacted>" in run.err
    for form in (encoded, encoded.rstrip("="), key.upper(), "5s", "5S"):
        assert form not in run.out + run.err, form
