"""`identity client rotate-secret`: whatever stops it, the secret on disk is the one that works."""

import json
import threading

import pytest
from standins import Refusal
from standins.admin.console_secret import delivered_secret
from standins.admin.operations import set_operation_state
from standins.identity.clients import add_client
from standins.wire import Hangup

OLD = "abcdefghij" * 5
ROTATE = "identity client rotate-secret --yes"

# The requests of a console rotation from its recovery file on, and how many like them go before.
STEPS = [
    ("client_secret_rotate", 0),
    ("client_secret_verify", 0),
    ("console_secret_rollout_plan", 2),
    ("client_view", 0),
    ("console_secret_rollout_start", 0),
    ("operation_view", 0),
    ("client_view", 1),
    ("client_secret_verify", 1),
]


@pytest.fixture
def console(api, identity, system_realm):
    for alias in ("corveld0", "corveld1"):
        api.add("ConsoleSecretRolloutZone", alias=alias)
    return add_client(identity, system_realm.key, "console", "corvel-admin", OLD)


@pytest.fixture
def serving(api, identity):
    return lambda op: identity if op.startswith("client_") else api


def recovery_files(cli):
    return list(cli.home.rglob("rotate-corvel-admin-*"))


def resume(cli):
    [file] = recovery_files(cli)
    return cli(ROTATE, "--resume", str(file))


def assert_finished(cli, api, identity, console):
    assert delivered_secret(api) == identity.state.secrets[console.key] != OLD
    assert console["secret_generation"] == 2
    assert not recovery_files(cli)


def test_the_console_s_secret_is_rotated_and_delivered(cli, api, identity, console):
    run = cli(ROTATE, "corvel-admin", "--overlap", "60", env={"CORVELADM_LOG": "trace"}).ok()

    assert_finished(cli, api, identity, console)
    assert identity.call("client_secret_rotate").json["overlap_secs"] == 60
    assert "generation 2, delivered to corveld0, corveld1 by operation" in run.err
    assert run.out == "" and delivered_secret(api) not in run.err
    cli(ROTATE, "corvel-admin").fails(1, "an earlier rotation's replaced secret is accepted until")


@pytest.mark.parametrize("lands", [False, True])
@pytest.mark.parametrize("op, skip", STEPS)
def test_killed_at_any_step_it_resumes(cli, api, identity, console, serving, op, skip, lands):
    reached, killed = threading.Event(), threading.Event()

    def stop_here(call):
        if lands:
            call.proceed()
        reached.set()
        killed.wait(30)
        return Hangup()

    serving(op).on(op, stop_here, skip=skip, times=1)
    job = cli.spawn(ROTATE, "corvel-admin")
    assert reached.wait(30)
    job.kill()
    killed.set()

    [file] = recovery_files(cli)
    assert (file.stat().st_mode & 0o777, file.parent.stat().st_mode & 0o777) == (0o600, 0o700)
    on_disk = json.loads(file.read_text())["secret"]

    resume(cli).ok()
    assert_finished(cli, api, identity, console)
    assert delivered_secret(api) == on_disk


@pytest.mark.parametrize("op, skip", STEPS)
def test_losing_any_reply_it_resumes(cli, api, identity, console, serving, op, skip):
    serving(op).truncate(op, skip=skip)
    run = cli(ROTATE, "corvel-admin", "-v").fails(1, "did not finish", "rotate-secret --resume /")
    assert identity.state.secrets[console.key] not in run.err

    serving(op).restore()
    resume(cli).ok()
    assert_finished(cli, api, identity, console)


def test_a_certain_refusal_leaves_no_file(cli, identity, console):
    identity.fail("client_secret_rotate", 403, "root only")
    cli(ROTATE, "corvel-admin").fails(1, "nothing has changed", "root only")
    assert not recovery_files(cli)


def test_a_rotation_that_another_overtook_cannot_be_finished(cli, api, identity, console):
    api.fail("console_secret_rollout_start", 503, times=1)
    cli(ROTATE, "corvel-admin").fails(1, "start the rollout", "finish before then")
    cli(ROTATE, "corvel-admin", "--no-deliver", "--overlap", "0", "--secret-file", "s").ok()

    resume(cli).fails(1, "another rotation took over", "this rotation cannot be finished")
    assert delivered_secret(api) is None


@pytest.mark.parametrize("joins, rollouts", [(False, 1), (True, 2)])
def test_no_wait_is_finished_later(cli, api, identity, console, joins, rollouts):
    assert "then finish with" in cli(ROTATE, "corvel-admin", "--no-wait").ok().err
    cli(ROTATE, "corvel-admin", "--overlap", "0").fails(1, "a console secret rollout is running")

    set_operation_state(api, api.one("OperationDetail"), "succeeded")
    if joins:
        api.add("ConsoleSecretRolloutZone", alias="corveld2")
    assert ("but corveld2 came after it" in resume(cli).ok().err) == joins
    assert len(api.calls("console_secret_rollout_start")) == rollouts
    assert_finished(cli, api, identity, console)


def test_a_secret_rotated_without_delivery_is_delivered_as_it_stands(cli, api, identity, console):
    run = cli(ROTATE, "corvel-admin", "--no-deliver", "--secret-file", "s").ok()
    assert "rotate-secret corvel-admin --secret-from FILE" in run.err and not api.calls()

    deliver = f"{ROTATE} corvel-admin --secret-from s"
    cli(deliver, "--replace-pending").fails(1, "no pending secret to replace")
    cli(deliver, "--overlap", "0").fails(1, "delivering it stops nothing")
    assert "nothing is rotated" in cli(deliver).ok().err
    assert_finished(cli, api, identity, console)


@pytest.mark.parametrize(
    "change, says",
    [
        ({"client_id": "web"}, "only the admin console's rotation is finished here"),
        ({"secret": "short"}, "the secret is malformed"),
        ({"from_generation": None}, "is not a rotation's recovery file"),
    ],
)
def test_a_foreign_recovery_file_is_refused(cli, console, change, says):
    cli(ROTATE, "corvel-admin", "--no-wait").ok()
    [file] = recovery_files(cli)
    file.write_text(json.dumps({**json.loads(file.read_text()), **change}))
    resume(cli).fails(1, says)


@pytest.mark.parametrize("op", ["client_secret_verify", "console_secret_rollout_start"])
def test_a_token_that_expires_meanwhile_is_renewed(cli, api, identity, system_realm, console, serving, op):
    def expire(call):
        cli.sign_in(identity, system_realm)
        raise Refusal(401, "expired")

    serving(op).on(op, expire, times=1)
    assert "operator token renewed" in cli(ROTATE, "corvel-admin").ok().err
    assert serving(op).calls(op)[1].bearer == cli.config["tokens"]["access_token"]


def test_another_client_s_secret_is_handed_over(cli, identity, system_realm):
    web = add_client(identity, system_realm.key, "portal", "web", OLD)
    add_client(identity, system_realm.key, "cli", "corvel")
    cli(ROTATE, "corvel", "--show-secret").fails(1, "is public")
    cli(ROTATE, "web").fails(1, "keeps only the new secret's hash")
    cli(ROTATE, "web", "--show-secret", "-o", "nonsense").fails(2, "unknown field")
    assert not identity.changes()

    run = cli(ROTATE, "web", "--show-secret", "--overlap", "0")
    assert run.lines[-1] == f"client_secret  {identity.state.secrets[web.key]}"
    assert "deliver it to the portal now: no older secret is accepted" in run.err

    identity.drop("client_secret_rotate", after_effect=True)
    cli(ROTATE, "web", "--secret-file", "s").fails(1, "puts the secret at generation 3, it did")
    assert (cli.home / "s").read_text() == identity.state.secrets[web.key] + "\n"
