"""`configure`, `login`, `logout` and `env`."""

import signal

import pytest

from standins.oidc import SYSTEM_REALM

PASSWORD = "correct horse"
AS_OPERATOR = "--username operator --password-stdin"


@pytest.fixture(autouse=True)
def signed_out(cli):
    cli.sign_out()
    cli.env["CORVELADM_NO_BROWSER"] = ""


def test_configure_asks_on_the_terminal_and_never_shows_the_password(cli, api):
    api.state.passwords["root"] = PASSWORD
    terminal = cli.pty("configure", env={"CORVELADM_LOG": "trace"})
    terminal.expect("Endpoint [http://localhost:8080]: ").line(api.url)
    terminal.expect("Username [root]: ").line()
    terminal.expect("Password: ").secret(PASSWORD)
    terminal.expect(f"Configured. Logged in as root at {api.url}.")
    terminal.expect(f"Config written to {cli.config_path}").wait().ok()

    assert PASSWORD not in terminal.text + cli.config_path.read_text()
    assert list(cli.config) == ["endpoint", "tokens", "lumvex_sources"]
    assert cli.config_path.stat().st_mode & 0o777 == 0o600
    cli("silo list").ok()


def test_an_interrupt_at_the_password_gives_the_echo_back(cli, api):
    script = f"trap : INT; corveladm login --username u --endpoint {api.url}; echo ended $?; read x"
    terminal = cli.terminal(["sh", "-c", script])
    terminal.expect("Password: ").send("half\x03")
    terminal.expect(f"ended {128 + signal.SIGINT}").line("visible")
    terminal.expect("visible")
    assert "half" not in terminal.text and not api.calls()


def test_login_replaces_only_the_endpoint_and_the_tokens(cli, api, identity):
    cli.sign_in(identity)
    cli.configure(endpoint="http://old", mfa_available=True, lumvex_sources={"sources": []})
    cli.scope(silo=api.add("Silo"))
    before = cli.config
    api.state.passwords["operator"] = " blanks stay "

    run = cli(f"--endpoint http://global login {AS_OPERATOR} --endpoint", api.url,
              stdin=" blanks stay \r\nnext line\n", env={"CORVELADM_API_KEY": "unused"})

    assert run.ok().out == f"Logged in as operator at {api.url}.\n"
    assert api.call("auth_login").bearer is None
    assert cli.config["tokens"]["provider"] == {"kind": "corveld"}
    assert cli.config == {**before, "endpoint": api.url, "tokens": cli.config["tokens"]}


def test_a_refused_login_changes_nothing_and_shows_no_password(cli):
    cli.sign_in()
    before = cli.config_path.read_bytes()
    run = cli(f"login -v {AS_OPERATOR}", stdin="hunter2\n", env={"CORVELADM_LOG": "trace"})

    run.fails(4, "the server did not accept the username and password", "login against")
    assert "hunter2" not in run.out + run.err
    assert cli.config_path.read_bytes() == before


@pytest.mark.parametrize("line", [
    f"login {AS_OPERATOR}", f"configure {AS_OPERATOR}", "whoami", "whoami --json", "silo list",
])
def test_a_password_in_the_endpoint_is_never_shown(cli, api, line):
    working = api.url.replace("://", "://u:hunter2@")
    broken = ["http://u:hunter2@127.0.0.1:1", "http://u:x/hunter2@h", "u:hunter2@h"]
    for endpoint in (working, *broken):
        cli.sign_in()
        run = cli(f"{line} -v --endpoint {endpoint}", stdin="wrong\n")
        assert run.out + run.err
        assert "hunter2" not in run.out + run.err


@pytest.mark.parametrize("line, code, message", [
    ("configure", 1, "read endpoint"),
    ("configure --tenant acme", 1, "read endpoint"),
    ("login", 1, "no endpoint known"),
    ("login --endpoint http://x", 1, "read username"),
    ("login --endpoint http://x --username u", 1, "read password from terminal"),
    ("login --endpoint http://x --sso", 1, "no duzazadov issuer known"),
    ("login --sso --username u", 2, "cannot be used with"),
    ("login --issuer http://x", 2, "--sso"),
])
def test_without_a_terminal_what_is_missing_is_named(cli, line, code, message):
    cli(line).fails(code, message)
    assert not cli.config_path.exists()


def test_logout_removes_even_a_broken_file_and_may_be_repeated(cli):
    cli.file(cli.config_path, "{ broken")
    for _ in range(2):
        assert cli("logout").ok().out == "Logged out (config removed).\n"
        assert not cli.config_path.exists()


def test_scope_defaults_follow_the_tree(cli, api):
    a, b = api.add("Silo", name="a"), api.add("Silo", name="b")
    tenant_a, tenant_b = (api.add("Tenant", name="t", silo=silo) for silo in (a, b))
    other = api.add("Tenant", name="other", silo=a)
    project = api.add("Project", name="p", tenant=tenant_a)

    def stored():
        return list(cli.config.get("scope", {}).values())

    cli(f"configure {AS_OPERATOR} --silo a --tenant t --endpoint", api.url, stdin=PASSWORD).ok()
    for flags, code, expected in [
        ("--project p", 0, [a, tenant_a, project]),
        ("--silo a --tenant t", 0, [a, tenant_a, project]),
        ("--silo b --project p", 2, [a, tenant_a, project]),
        ("--clear-scope --project p", 2, [a, tenant_a, project]),
        ("--silo b --tenant other", 3, [a, tenant_a, project]),
        ("--tenant other", 0, [a, other]),
        ("--silo b", 0, [b]),
        ("--tenant t", 0, [b, tenant_b]),
        ("--clear-scope", 0, []),
    ]:
        assert (flags, cli(f"configure {flags}").code) == (flags, code)
        assert (flags, stored()) == (flags, [record["id"] for record in expected])
    api.call("auth_login")


def test_a_change_of_scope_keeps_the_tokens_that_it_refreshed(cli, api):
    api.add("Silo", name="a")
    cli.sign_in(access_seconds=-1)
    assert cli("configure --silo a").ok().out == f"Scope defaults written to {cli.config_path}\n"
    assert api.state.refresh_tokens == {cli.config["tokens"]["refresh_token"]}


def test_env_exports_the_session_and_the_defaults(cli, api):
    token = cli.sign_in()["access_token"]
    tenant = api.add("Tenant")
    cli.scope(tenant=tenant)
    assert cli("env").lines == [
        f'export CORVELADM_ENDPOINT="{api.url}"',
        f'export CORVELADM_ACCESS_TOKEN="{token}"',
        f"export CORVELADM_TENANT={tenant['id']}",
        '# eval "$(corveladm env)" to load these into the current shell',
    ]


@pytest.mark.parametrize("shell", ["bash", "dash"])
def test_env_is_harmless_with_a_hostile_token(cli, shell):
    token = '$(touch hit) `touch hit` \\$(touch hit) \\"; touch hit; " ${HOME} \'é\\'
    cli.configure(tokens={**cli.sign_in(), "access_token": token}, endpoint='http://h/"$(touch${IFS}hit)`touch${IFS}hit`')
    run = cli.shell('eval "$(corveladm env)"; printf %s "$CORVELADM_ACCESS_TOKEN"', shell=shell)
    assert run.ok().out == token
    assert not (cli.home / "hit").exists()


def test_sso_signs_in_and_refreshes_at_an_independent_provider(cli, api, identity, oidc):
    identity.add("RealmView", id=SYSTEM_REALM, login_policy={"mfa_available": True})
    api.tokens = identity.tokens = None
    job = cli.spawn("login --sso --endpoint", api.url, "--issuer", oidc.issuer + "/")
    oidc.approve(account="ada")

    out = job.wait().ok().out
    assert out.startswith(f"To sign in, open:\n\n    {oidc.url}") and "browser" not in out
    assert out.endswith(f"Signed in with: openid profile admin\nSigned in via SSO at {api.url}.\n")
    assert cli.config["duzazadov_issuer"] == oidc.issuer + "/" and cli.config["mfa_available"]
    tokens = cli.config["tokens"]
    assert tokens["provider"]["issuer"] == oidc.issuer

    cli.configure(tokens={**tokens, "access_expires_at": "2020-01-01T00:00:00Z"})
    cli("silo list").ok()
    bearer = api.call("silo_list").bearer
    assert bearer != tokens["access_token"] and oidc.account_of(bearer) == "ada"


@pytest.fixture
def realm(cli, identity):
    """The System realm, where the operator has signed in before."""
    cli.sign_in(identity, identity.add("RealmView", id=SYSTEM_REALM))


@pytest.mark.parametrize("error, message", [
    ("access_denied", "the sign-in request was denied at the verification page"),
    ("expired_token", "device authorization expired before it was approved; try again"),
    ("invalid_client", "duzazadov rejected the device poll: invalid_client"),
])
def test_a_failed_sso_leaves_the_file(cli, identity, realm, error, message):
    before = cli.config
    identity.fail("token", 400, error=error)
    cli("login --sso").fails(1, message)
    assert cli.config == before


def test_sso_warns_of_missing_authority_and_survives_a_refused_realm(cli, identity, realm):
    cli.configure(mfa_available=True)
    identity.on("token", lambda call: {**call.proceed(), "scope": "openid admins"})
    identity.fail("realm_view", 403)
    assert "(no fleet-operator authority: " in cli("login --sso").ok().out
    assert cli.config["mfa_available"]


@pytest.mark.parametrize("address, opened", [
    ("https://id.example/device?code=$(id);x", True),
    ("file:///etc/passwd", False),
    ("--help\x1b[2J", False),
])
def test_only_a_web_address_goes_to_the_browser(cli, identity, realm, address, opened):
    cli.tool("xdg-open", 'printf %s "$*" > opening; mv opening opened')
    identity.on("device_authorization",
                lambda call: {**call.proceed(), "verification_uri_complete": address,
                              "user_code": "AB\u202eCD"})

    out = cli("login --sso", env={"CORVELADM_NO_BROWSER": None}).ok().out
    assert ("(opened your browser" if opened else "(no local browser") in out
    assert "\x1b" not in out and "confirm this code:  AB?CD" in out
    seen = cli.home / "opened"
    assert seen.read_text() == address if opened else not seen.exists()
