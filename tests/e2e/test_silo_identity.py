"""`silo identity` and `silo signup-policy`."""

import os

import pytest
from harness.files import someone_else_s
from standins import new_id
from standins.identity.clients import add_client
from standins.identity.realms import add_silo_realm

SHOW = "silo identity show acme --secret-dir secrets"
PROVISION = "silo identity provision acme --secret-dir secrets/ --yes"
PORTAL = "https://portal.example.com"
CALLBACK = f"{PORTAL}/api/auth/sso/callback"


@pytest.fixture
def silo(api, system_realm):
    return api.add("Silo", name="acme")


def provision(cli):
    return cli(PROVISION, "--portal-url", PORTAL + "/")


def files(cli):
    return {path.name: path.read_text() for path in (cli.home / "secrets").iterdir()}


def assert_complete(cli, identity, silo):
    portal, registrar = (identity.one("ClientView", kind=kind) for kind in ("portal", "registrar"))
    secret = identity.state.secrets[registrar.key]
    assert files(cli) == {
        "portal.secret": identity.state.secrets[portal.key] + "\n",
        "registrar.secret": secret + "\n",
        "registrar.entry": f"{silo.key}={portal['realm_id']}:corveld-signup:{secret}:{portal.key}\n",
    }
    assert portal["redirect_uris"] == [CALLBACK]
    assert cli(SHOW, "--json").json["complete"]


def test_provisioning_twice_changes_nothing_the_second_time(cli, api, identity, silo):
    assert cli(SHOW).lines[1:7] == [
        "realm       none",
        "trust       corveld trusts no issuer for the silo",
        "portal      missing (expected as `corvel-portal`)",
        "cli         missing (expected as `corvel`)",
        "registrar   missing (expected as `corveld-signup`)",
        "files       none in secrets",
    ]
    cli(PROVISION, "--portal-url", PORTAL, "--dry-run").ok()
    assert not identity.changes() and not (cli.home / "secrets").exists()

    first = provision(cli).ok()
    assert_complete(cli, identity, silo)
    assert f"this realm's issuer is under {identity.url}:" in first.out
    assert files(cli)["portal.secret"].strip() not in first.out + first.err
    assert first.out.endswith("\nOnce they are delivered, delete the files in secrets/.\n")
    for path in (cli.home / "secrets", *(cli.home / "secrets").iterdir()):
        assert path.stat().st_mode & 0o077 == 0

    before = files(cli), [dict(client) for client in identity.all("ClientView")], api.changes()
    assert provision(cli).ok().out == first.out
    assert before == (files(cli), identity.all("ClientView"), api.changes())

    for name in files(cli):
        (cli.home / "secrets" / name).unlink()
    identity.forget_calls()
    run = cli(PROVISION).ok()
    assert "Nothing to do." in run.err and not identity.changes()
    assert run.out.count("its secret is not held") == 2 and "Once they are delivered" not in run.out


@pytest.mark.parametrize("lands", [False, True])
@pytest.mark.parametrize("kind", ["cli", "portal", "registrar"])
def test_a_run_that_stopped_is_finished_by_the_next(cli, identity, silo, kind, lands):
    def of_kind(call):
        return call.json["kind"]["type"] == kind

    if lands:
        identity.drop("client_create", after_effect=True, when=of_kind)
    else:
        identity.fail("client_create", 403, when=of_kind)
    run = provision(cli).fails(1)
    if kind != "cli":
        assert ("may have been registered" if lands else "was not registered") in run.err

    identity.restore()
    provision(cli).ok()
    assert_complete(cli, identity, silo)


def test_a_stale_secret_file_is_not_offered_for_delivery(cli, identity, silo):
    provision(cli).ok()
    identity.state.secrets[identity.one("ClientView", kind="registrar").key] = "rotated"

    report = provision(cli).ok().out
    assert "does not hold client `corveld-signup`'s current secret" in report
    assert "registrar.entry was written from that secret" in report
    assert "holds the silo's entry" not in report


@pytest.mark.parametrize(
    "trusted, clients, refusal, shown",
    [
        ("https://old", [], "an issuer the silo's realm has retired", "the realm has retired"),
        ("https://other", [], "not the issuer of the silo's realm", "not the realm's issuer"),
        (None, [("custom", "corvel")], "taken by a client of kind custom", "kind custom instead"),
        (None, [("portal", "web")], "uses with --portal-client-id", "other       web (portal)"),
        (None, [("portal", "corvel-portal")], "--add-redirect-uri", "registered as `corvel-portal`"),
    ],
)
def test_what_is_there_is_never_replaced(cli, api, identity, silo, trusted, clients, refusal, shown):
    realm = add_silo_realm(identity, silo.key)
    identity.update(realm, issuer_aliases=[{"issuer": "https://old/"}])
    if trusted:
        api.add("SiloIssuerBinding", silo_id=silo.key, issuer_url=trusted)
    for kind, client_id in clients:
        add_client(identity, realm.key, kind, client_id)

    assert shown in cli(SHOW).ok().out
    provision(cli).fails(1, refusal)
    assert not api.changes() and not identity.changes()


def test_requests_that_are_refused(cli, api, identity, silo):
    for words, says in {
        "": "name the portal's public URL",
        "--portal-url portal": "is not a URL",
        "--portal-url http://localhost": "must be https",
        "--portal-url https://u@p.example": "must not carry credentials",
        "--portal-url https://p.example?": "must not carry a query",
        "--portal-url https://P.example:443": "write it as https://p.example",
        "--keep-going": "--keep-going is refused here",
    }.items():
        cli(f"{PROVISION} {words}").fails(1, says)

    (cli.home / "secrets").mkdir()
    (cli.home / "secrets").chmod(0o750)
    provision(cli).fails(1, "can be read or written by others")

    (cli.home / "theirs").mkdir(0o700)
    theirs = ("--portal-url", PORTAL, "--secret-dir", someone_else_s(cli.home / "theirs"))
    cli("silo identity provision acme --yes", *theirs).fails(1, "belongs to another user")

    identity.fail("silo_realm_view", 404)
    provision(cli).fails(1, "without saying the silo has none")
    assert not api.changes() and not identity.changes()
    assert not list(cli.home.rglob("runs"))


def test_the_default_secret_directory(cli, silo):
    on_a_headnode = os.geteuid() == 0 or os.access("/var/corveladm", os.W_OK | os.X_OK)
    base = "/var" if on_a_headnode else cli.home / ".local/state/corvel"
    shown = cli("silo identity show acme --json").json
    assert shown["secret_dir"] == f"{base}/corveladm/silo-identity/{silo.key}"


@pytest.mark.parametrize("skip, says", [(1, "nothing was bound"), (2, "no client was registered")])
def test_trust_that_moved_since_the_plan_stops_the_run(cli, api, identity, silo, skip, says):
    moved = [{"silo_id": silo.key, "issuer_url": "https://other"}]
    api.reply("silo_duzazadov_issuer_list", moved, skip=skip)

    provision(cli).fails(1, says)
    assert not identity.calls("client_create")


STORED = {
    "admission": "payment",
    "challenge": "turnstile",
    "enabled": False,
    "invite_required": True,
    "referral_max_redemptions": 3,
    "referrals_enabled": True,
    "trial": {"retention_secs": 3600, "window_secs": 604800},
}


def test_the_signup_policy_is_written_back_whole(cli, api):
    silo = api.add("Silo", name="acme").key
    api.reply("system_silo_signup_policy_view", {**STORED, "generation": 4, "tos_version": "v1"})
    assert cli("silo signup-policy show", silo).lines[:8] == [
        f"Silo {silo} signup policy",
        "  signup:      disabled",
        "  invite:      required",
        "  admission:   payment",
        "  challenge:   turnstile",
        "  trial:       7 days (expired trials kept 3600 seconds)",
        "  tos version: v1",
        "  referrals:   enabled (max 3 redemptions per code)",
    ]

    run = cli("silo signup-policy set --enabled true --trial-days 1 --clear-tos-version", silo)
    assert "note: signup is live only while" in run.ok().out
    assert api.call("system_silo_signup_policy_update").json == {
        **STORED,
        "enabled": True,
        "if_generation": 4,
        "trial": {"retention_secs": 3600, "window_secs": 86400},
    }


@pytest.mark.parametrize(
    "flags, code, says",
    [
        ("", 1, "nothing to change"),
        ("--admission unknown", 1, "not a settable admission requirement"),
        ("--enabled true", 1, "would replace it with a weaker gate"),
        ("--admission payment --json -o enabled", 2, "error (Usage)"),
    ],
)
def test_a_signup_policy_that_is_not_written(cli, api, flags, code, says):
    api.raw("system_silo_signup_policy_view", {**STORED, "admission": "retina-scan"})
    cli(f"silo signup-policy set {flags}", new_id()).fails(code, says)
    assert not api.changes()
