"""`identity client`, but for the rotation of secrets."""

import os

import pytest
from harness.files import someone_else_s
from standins import Refusal, new_id
from standins.identity.clients import add_client
from standins.identity.realms import add_silo_realm

SECRET = "abcdefghij" * 5
REGISTRAR = "identity client create registrar --client-id signup --yes --realm"


@pytest.fixture
def realm(identity, system_realm):
    return add_silo_realm(identity, new_id())


@pytest.fixture
def portal(identity, realm):
    return add_client(identity, realm.key, "portal", "web", SECRET, redirect_uris=["https://a/cb"])


def test_a_silo_stands_for_the_realm_that_is_trusted_for_it(cli, api, realm, portal):
    silo = realm["scope"]["silo_id"]
    cli("identity client list --silo", silo).fails(1, "trusts no SSO realm")

    binding = api.add("SiloIssuerBinding", silo_id=silo, issuer_url=realm["issuer_url"] + "/")
    assert cli("identity client ls -H --silo", silo).lines == ["web        portal  yes                    1  https://a/cb"]
    assert cli("identity client list").rows == []

    realm["scope"]["silo_id"] = new_id()
    cli("identity client list --silo", silo).fails(1, "is not that silo's SSO realm")
    binding["issuer_url"] = "https://auth.example.com"
    cli("identity client list --silo", silo).fails(1, "does not end in a realm id")


def test_a_row_id_wins_over_a_client_id(cli, identity, realm, portal):
    add_client(identity, realm.key, "custom", portal.key)

    for reference in ("web", portal.key):
        run = cli("identity client show -o client_id,grant_types --realm", realm.key, reference)
        assert run.lines == ["client_id    web", "grant_types  authorization_code,refresh_token"]
    cli("identity client show WEB --realm", realm.key).fails(1, 'has no client "WEB"')


@pytest.mark.parametrize(
    "status, exit_code, header",
    [(400, 2, "Refused"), (401, 1, "Error"), (403, 1, "Refused"), (404, 3, "NotFound"), (500, 1, "Error")],
)
def test_a_refusal_decides_the_exit_status(cli, identity, system_realm, status, exit_code, header):
    identity.fail("client_list", status, "no")
    cli("identity client list").fails(
        exit_code, f"error ({header})", f"duzazadov refused ({status}): no", "list the clients of"
    )


def test_an_answer_that_is_unreadable_or_never_comes(cli, identity, system_realm):
    identity.raw("client_list", "bad gateway", status=502)
    run = cli("identity client list").fails(1, "refused (502)", "502 Bad Gateway without an error record")
    assert "older or newer" not in run.err

    identity.hang("client_list")
    cli("identity client list --timeout 1").fails(1, f"no response from {identity.url} within 1s")


@pytest.mark.parametrize(
    "words, request_, plan",
    [
        ("cli", {"kind": {"type": "cli"}}, "register tenant CLI client corvel in realm"),
        (
            "portal --redirect-uri https://p/cb --secret-from held",
            {"kind": {"type": "portal", "redirect_uris": ["https://p/cb"]}, "client_secret": SECRET},
            "an authorization code can be sent to: https://p/cb",
        ),
        (
            "custom --client-id tv --public --grant device_code --scope openid",
            {
                "client_id": "tv",
                "kind": {
                    "type": "custom",
                    "confidential": False,
                    "grant_types": ["device_code"],
                    "scopes_allowed": ["openid"],
                    "redirect_uris": [],
                },
            },
            "grants: device_code",
        ),
    ],
)
def test_create(cli, identity, realm, words, request_, plan):
    cli.file("held", SECRET + "\r\n").chmod(0o600)
    assert plan in cli(f"identity client create {words} --yes --realm", realm.key).ok().err
    assert identity.call("client_create").json == request_


def test_a_shown_secret_is_printed_or_nothing_is_sent(cli, identity, realm):
    cli(REGISTRAR, realm.key, "--show-secret", "-o", "nonsense").fails(2, "unknown field")
    cli(REGISTRAR, realm.key, "--show-secret", "--json").fails(1, "beside a table")
    cli(REGISTRAR, realm.key).fails(1, "keeps only its hash")
    assert not identity.changes()

    shown = cli(REGISTRAR, realm.key, "--show-secret").lines[-1]
    assert shown == f"client_secret  {identity.call('client_create').json['client_secret']}"


def test_a_create_that_lost_its_answers_is_finished_from_its_file(cli, identity, realm):
    file = cli.home / "s"
    cli(REGISTRAR, realm.key, "--secret-file", "s", "--dry-run").ok()
    assert not file.exists()

    identity.drop("client_create", after_effect=True, times=3)
    cli(REGISTRAR, realm.key, "--secret-file", "s").fails(1, "with --secret-from s")
    assert file.stat().st_mode & 0o777 == 0o600

    cli(REGISTRAR, realm.key, "--secret-from", "s").ok()
    assert file.read_text() == identity.state.secrets[identity.one("ClientView").key] + "\n"
    cli(REGISTRAR, realm.key, "--show-secret").fails(1, "client_exists", "if an earlier run")


@pytest.mark.parametrize(
    "flag, name, says",
    [
        ("--secret-file", "good", "it must not exist"),
        ("--secret-file", "dangling", "it must not exist"),
        ("--secret-from", "link", "a symbolic link is refused"),
        ("--secret-from", "open", "chmod 600 open"),
        ("--secret-from", "short", "does not hold a client secret"),
        ("--secret-from", "pipe", "is not a regular file"),
        ("--secret-from", "theirs", "belongs to another user"),
    ],
)
def test_unfit_secret_files(cli, identity, realm, flag, name, says):
    cli.file("good", SECRET).chmod(0o600)
    cli.file("open", SECRET).chmod(0o640)
    cli.file("short", SECRET[:42]).chmod(0o600)
    (cli.home / "link").symlink_to("good")
    (cli.home / "dangling").symlink_to("nowhere")
    os.mkfifo(cli.home / "pipe", 0o600)
    if name == "theirs":
        name = someone_else_s(cli.file(name, SECRET))

    cli(REGISTRAR, realm.key, flag, name).fails(1, says)
    assert not identity.changes() and not (cli.home / "nowhere").exists()
    assert (cli.home / "good").read_text() == SECRET


@pytest.mark.parametrize("readable", [True, False])
def test_an_answer_that_quotes_the_secret_is_not_shown(cli, identity, realm, readable):
    def quote(call):
        raise Refusal(503, f"cannot store {SECRET}")

    cli.file("held", SECRET).chmod(0o600)
    if readable:
        identity.on("client_create", quote)
    else:
        identity.raw("client_create", {"secret_generation": SECRET})

    run = cli(REGISTRAR, realm.key, "--secret-from", "held", "-v", env={"CORVELADM_LOG": "trace"})
    assert run.code == 1 and "<redacted>" in run.err and SECRET not in run.out + run.err


def test_update_forecasts_its_effects(cli, identity, realm, portal):
    update = f"identity client update web --yes --realm {realm.key}"
    cli(update).fails(1, "nothing to change")

    run = cli(f"{update} --add-redirect-uri https://b/cb --remove-grant refresh_token").ok()
    assert run.err.splitlines()[2:6] == [
        "    redirect URIs: https://a/cb -> https://a/cb, https://b/cb",
        "    an authorization code can then be sent to: https://b/cb",
        "    grants: authorization_code, refresh_token -> authorization_code",
        "    every session's refreshes end at once",
    ]
    assert identity.call("client_update").json == {
        "add_redirect_uris": ["https://b/cb"],
        "remove_grant_types": ["refresh_token"],
    }


def test_a_client_that_is_gone_counts_as_deleted_only_after_a_resend(cli, identity, realm, portal):
    delete = f"identity client rm web --yes --realm {realm.key}"
    identity.fail("client_delete", 404, times=1)
    cli(delete).fails(3, "the portal's sign-in through it stops working")

    identity.drop("client_delete", after_effect=True, times=1)
    assert "(delete the client: no answer from duzazadov; sending it again)" in cli(delete).ok().err
    assert not identity.all("ClientView")
