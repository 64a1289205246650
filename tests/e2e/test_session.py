"""How a command finds its endpoint and its credential, and keeps the stored tokens good."""

import fcntl
import json
import tempfile
import time
from contextlib import suppress
from pathlib import Path

import pytest

from harness.program import BIN
from standins import Reply, timestamp


@pytest.fixture(params=["corveld", "duzazadov"])
def stale(request, cli, api, identity):
    """Stores an expired access token. Gives its issuer, and the operation that refreshes it."""
    if request.param == "corveld":
        cli.sign_in(access_seconds=-1)
        return api, "auth_refresh"
    cli.sign_in(identity, access_seconds=-1)
    return identity, "token"


def test_options_beat_the_environment_which_beats_the_file(cli, api):
    stored = cli.sign_in()["access_token"]
    api.tokens = None
    cli.configure(endpoint="http://127.0.0.1:1")
    both = {"CORVELADM_API_KEY": "key", "CORVELADM_ACCESS_TOKEN": "token"}

    cli("silo list --api-key flag --endpoint", api.url, env={**both, "CORVELADM_ENDPOINT": ""}).ok()
    for env in (both, {"CORVELADM_ACCESS_TOKEN": "token"}, {}):
        cli("silo list", env={**env, "CORVELADM_ENDPOINT": api.url}).ok()
    assert [call.bearer for call in api.calls()] == ["flag", "key", "token", stored]


def test_what_is_missing_or_broken_is_named_before_any_request(cli, api):
    cli("silo list --api-key", "a\r\nX-Evil: 1").fails(2, "invalid bearer token characters")
    cli.sign_out()
    cli("silo list").fails(2, "no endpoint configured")
    cli("silo list --endpoint", api.url).fails(4, "not logged in")
    cli.sign_in(access_seconds=-1, refresh_seconds=-1)
    cli("silo list").fails(4, "the refresh token has expired")
    cli.file(cli.config_path, "{}")
    cli("silo list").fails(1, "missing field `endpoint`", "load config")
    assert not api.calls()


@pytest.mark.parametrize("seconds, refreshes", [(55, 1), (120, 0)])
def test_a_token_is_refreshed_in_its_last_minute(cli, api, seconds, refreshes):
    cli.sign_in(access_seconds=seconds)
    cli("silo list").ok()
    assert len(api.calls("auth_refresh")) == refreshes


def test_32_commands_at_once_share_one_refresh(cli, api, stale):
    issuer, refresh = stale
    issuer.delay(refresh, 0.5)
    before = cli.config["tokens"]

    for job in [cli.spawn("silo list") for _ in range(32)]:
        job.wait().ok()

    after = cli.config["tokens"]
    assert issuer.call(refresh).bearer is None
    assert issuer.state.refresh_tokens == {after["refresh_token"]}
    assert {call.bearer for call in api.calls("silo_list")} == {after["access_token"]}
    assert after["provider"] == before["provider"]
    assert refresh != "token" or after["refresh_expires_at"] == before["refresh_expires_at"]
    assert cli.config_path.stat().st_mode & 0o777 == 0o600
    assert {f.name for f in cli.config_path.parent.iterdir()} == {"config.json", "config.lock"}


def test_a_refresh_under_way_does_not_undo_a_logout(cli, stale):
    issuer, refresh = stale
    issuer.delay(refresh, 0.5)
    job = cli.spawn("silo list")
    issuer.wait_for(refresh)

    cli("logout").ok()
    job.wait().ok()
    assert not cli.config_path.exists()


@pytest.mark.parametrize("change, message", [
    (lambda cli: cli.config_path.unlink(), "config removed while refreshing"),
    (lambda cli: cli.configure(tokens=None), "logged out while refreshing"),
    (lambda cli: cli.configure(endpoint="http://elsewhere"), "credentials changed"),
])
def test_a_refresh_works_on_the_file_as_it_is_under_the_lock(cli, api, change, message):
    cli.sign_in(access_seconds=-1)
    lock_path = cli.config_path.with_name("config.lock")
    with open(lock_path, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        job = cli.spawn("silo list")
        while job.popen.poll() is None and not has_open(job.popen.pid, lock_path):
            time.sleep(0.01)
        change(cli)

    job.wait().fails(1, message)
    assert not api.calls()


def has_open(pid, path):
    with suppress(FileNotFoundError):
        return any(fd.readlink() == path.resolve() for fd in Path(f"/proc/{pid}/fd").iterdir())


@pytest.mark.parametrize("reply, status, message", [
    ({"error": "invalid_grant"}, 400, "refresh duzazadov token: oauth error: invalid_grant; run"),
    ({"refresh_token": "  "}, 200, "duzazadov returned no usable refresh_token"),
    ({"refresh_token": "r", "expires_in": 2**63 - 1}, 200, "out of range"),
    ({"refresh_token": "r", "access_token": "a\x1bb"}, 200, "access token that holds white space"),
])
def test_a_failed_sso_refresh_leaves_the_file(cli, identity, reply, status, message):
    cli.sign_in(identity, access_seconds=-1)
    before = cli.config
    grant = {"access_token": "a", "token_type": "Bearer", "expires_in": 60}
    identity.raw("token", {**grant, **reply}, status=status)

    cli("silo list").fails(1, message)
    assert cli.config == before


def test_an_sso_session_ends_when_it_was_going_to(cli, identity):
    tokens = cli.sign_in(identity, access_seconds=-1)
    cli.configure(tokens={**tokens, "refresh_expires_at": timestamp(seconds=-1)})
    cli("silo list").fails(1, "session has expired; run `corveladm login --sso`")
    assert not identity.calls()


@pytest.mark.parametrize("fault, message", [
    (lambda api: api.close(), "error (Connect): could not connect to {url}"),
    (lambda api: api.hang("*"), "error (Timeout): no response from {url} within 1s"),
    (lambda api: api.garbage("*"), "error (Transport): GET /v1/system/silos"),
    (lambda api: api.raw("*", b"<html>", status=200), "error (Payload): the response to GET"),
])
def test_a_dead_silent_or_garbled_server_fails_in_time(cli, api, fault, message):
    fault(api)
    cli("silo list --timeout 1", timeout=10).fails(1, message.format(url=api.url))


def test_a_silent_issuer_does_not_hold_the_lock_past_the_timeout(cli, stale):
    issuer, refresh = stale
    issuer.hang(refresh)
    cli("silo list --timeout 1", timeout=10).fails(1, "refresh")


# Runs its arguments with ./root as the root, which gains everything but the host's own /zones.
WITH_ZONES = """
for entry in /*; do
  if [ -L $entry ]; then cp -P $entry root/
  elif [ -d $entry -a $entry != /zones ]; then mkdir -p root$entry; mount --rbind $entry root$entry
  fi
done
exec unshare --root root "$@"
"""


def test_on_the_control_planes_host_the_socket_serves_unless_something_is_named(cli, api):
    cli.sign_in()
    api.add("Silo", name="acme")
    api.tokens = None
    cli.tool("with-zones", WITH_ZONES)

    def bearer(flags=""):
        api.forget_calls()
        run = cli.shell(f"unshare --map-root-user --mount with-zones corveladm silo list {flags}")
        assert run.column("NAME") == ["acme"]
        return api.call("silo_list").bearer

    # The address of a socket must be short.
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        link = cli.home / "root/zones/cp/root/data/run/corveld.sock"
        link.parent.mkdir(parents=True)
        link.symlink_to(f"{folder}/socket")
        api.unix(link.resolve())
        assert bearer() is None
        assert bearer("--api-key named") == "named"
        storage = "unshare --map-root-user --mount with-zones corveladm user policy list alice"
        cli.shell(storage).fails(1, "not available over the local corveld socket")

        link.unlink()
        link.touch()
        assert bearer() == cli.config["tokens"]["access_token"]


# A daemon that no longer accepts, whose backlog is full, and a command run beside it; prints the
# command's time, its status and its standard error.
FULL_BACKLOG = """
import socket, subprocess, sys, time
path = "/zones/cp/root/data/run/corveld.sock"
daemon = socket.socket(socket.AF_UNIX)
daemon.bind(path)
daemon.listen(0)
waiting = []
while True:
    caller = socket.socket(socket.AF_UNIX)
    caller.setblocking(False)
    try:
        caller.connect(path)
    except BlockingIOError:
        break
    waiting.append(caller)
started = time.monotonic()
run = subprocess.run(sys.argv[1:], capture_output=True, text=True)
print(f"{time.monotonic() - started:.2f}", run.returncode, run.stderr, sep="\\n")
"""


def test_a_daemon_whose_backlog_is_full_holds_a_command_no_longer_than_its_timeout(
        standin_host):
    standin_host.run("mkdir -p /zones/cp/root/data/run").ok()
    run = standin_host.run(["/usr/bin/python3", "-c", FULL_BACKLOG, BIN / "corveladm",
                            "--timeout", "2", "silo", "list"], env={"HOME": "/root"}, timeout=30)
    seconds, code, err = run.ok().out.split("\n", 2)
    assert 2 <= float(seconds) < 3.5 and code == "2"
    assert "no endpoint configured" in err, err


@pytest.mark.parametrize("tokens, message", [
    ({"access_token": ""}, "the server sent an access token that is empty"),
    ({"refresh_token": "a\r\nb"}, "refresh token that holds white space, a control character"),
    ({"access_token": 'a"b'}, "access token that holds white space, a control character, a quote"),
    ({"access_token": "a\x1b[2J"}, "access token that holds"),
    ({"refresh_token": "x" * 10_000_000}, "a refresh token of 10000000 bytes, more than 16384"),
])
def test_a_refresh_reply_that_no_command_could_send_leaves_the_file(cli, api, tokens, message):
    cli.sign_in(access_seconds=-1)
    before = cli.config
    api.on("auth_refresh", lambda call: Reply({**call.proceed(), **tokens}, checked=False))

    run = cli("silo list").fails(1, message, "refuse the tokens; nothing was stored")
    assert cli.config == before and len(run.err) < 2000


def test_a_refresh_that_could_not_be_kept_is_not_sent(cli, api):
    tokens = cli.sign_in(access_seconds=-1)
    file = cli.config_path
    read_only = f"bwrap --dev-bind / / --ro-bind {file} {file} corveladm silo list"
    cli.shell(read_only).fails(1, "the refresh token was not sent")
    assert not api.calls("auth_refresh") and cli.config["tokens"] == tokens

    cli("silo list").ok()
    assert cli.config["tokens"]["refresh_token"] != tokens["refresh_token"]


def test_a_save_goes_through_a_link_and_clears_what_killed_saves_left(cli, api):
    cli.sign_in(access_seconds=-1)
    kept = cli.home / "dotfiles" / "corveladm.json"
    kept.parent.mkdir()
    cli.config_path.rename(kept)
    cli.config_path.symlink_to(kept)
    stale = cli.file(kept.with_name("corveladm.json.0123456789abcdef.tmp"), "live tokens")
    other = cli.file(kept.with_name("corveladm.json.mine.tmp"), "not ours")

    cli("silo list").ok()
    assert cli.config_path.is_symlink()
    assert json.loads(kept.read_text())["tokens"]["access_token"] == api.calls("silo_list")[0].bearer
    assert not stale.exists() and other.exists()
    assert sorted(f.name for f in kept.parent.iterdir()) == [kept.name, other.name]


def test_the_wait_for_the_lock_is_bounded_by_the_time_out(cli, api):
    cli.sign_in(access_seconds=-1)
    with open(cli.config_path.with_name("config.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        run = cli("silo list --timeout 2").fails(1, "timed out after 2s waiting for")
    assert run.seconds < 4 and not api.calls()


def test_copies_that_find_a_refresh_unanswered_do_not_send_its_token_again(cli, api):
    cli.sign_in(access_seconds=-1)
    # Far longer than the time-out, so that a copy that waited for the reply stands out even on a
    # machine too busy to start 32 programs at once.
    api.delay("auth_refresh", 12)

    jobs = [cli.spawn("silo list --timeout 2") for _ in range(32)]
    runs = [job.wait() for job in jobs]
    assert len(api.calls("auth_refresh")) == 1
    assert all(run.code == 1 and run.seconds < 2 + 8 for run in runs), runs
    assert sum("went unanswered" in run.err for run in runs) >= 1

    api.restore()
    cli("silo list").fails(1, "the last refresh of this session went unanswered", "retry in")
    assert len(api.calls("auth_refresh")) == 1


def test_a_refresh_that_went_unanswered_is_sent_once_more_after_a_pause(cli, api):
    cli.sign_in(access_seconds=-1)
    api.drop("auth_refresh")
    cli("silo list").fails(1)
    cli("silo list").fails(1, "went unanswered")
    assert len(api.calls("auth_refresh")) == 1

    cli.configure(tokens={**cli.config["tokens"], "refresh_sent_at": timestamp(minutes=-1)})
    cli("silo list").fails(1)  # sent once more, and unanswered again
    cli("silo list").fails(4, "sent twice without an answer", "corveladm login")
    assert len(api.calls("auth_refresh")) == 2


def test_a_refresh_whose_reply_was_lost_is_not_sent_again_at_once(cli, api):
    cli.sign_in(access_seconds=-1)
    api.drop("auth_refresh", after_effect=True)
    for _ in range(8):
        cli("silo list").fails(1)
    assert len(api.calls("auth_refresh")) == 1
