"""`identity realm` and `identity user`."""

import pytest
from standins import Refusal, new_id

LOCKED = {"open_attempts": 7, "locked": True, "enrolled_at": "2026-01-02T03:04:05Z"}


@pytest.fixture
def user(identity, system_realm):
    return identity.add("UserView", username="ann", realm_id=system_realm.key, mfa=LOCKED)


def test_help_lists_them_only_where_second_factors_are_offered(cli):
    assert "realm  " not in cli("identity --help").ok().out
    cli.configure(mfa_available=True)
    assert "realm  " in cli("identity --help").ok().out


def test_the_identity_service_is_known_only_from_an_sso_login(cli):
    cli("identity realm show").fails(1, "not signed in through SSO")


def test_the_requirement_is_switched_once(cli, identity, system_realm):
    assert "scope                   system" in cli("identity realm show").lines

    run = cli("identity realm set-mfa-required true --yes -o mfa_required")
    assert run.lines == ["mfa_required  yes"] and "this is the System realm" in run.err
    assert "already requires" in cli("identity realm set-mfa-required true").ok().err
    cli("identity realm set-mfa-required false --yes -o nonsense").fails(2, "unknown field")
    assert identity.call("realm_mfa_required_set").json == {"mfa_required": True}


@pytest.mark.parametrize("lands", [True, False])
def test_a_switch_without_an_answer_is_judged_by_the_realm(cli, identity, system_realm, lands):
    identity.drop("realm_mfa_required_set", after_effect=lands)

    run = cli("identity realm set-mfa-required true --yes")
    assert (run.code, "the realm reads back as it was" in run.err) == (int(not lands), not lands)
    assert run.err.count("sending it again") == 2


def test_a_service_without_second_factors_says_so(cli, identity, system_realm, user):
    identity.update(system_realm, login_policy=None)
    identity.update(user, mfa=None)

    assert "Upgrade it first" in cli("identity realm show").ok().err
    assert cli("identity user show -o mfa", user.key).lines == ["mfa  -"]
    cli("identity realm set-mfa-required true --yes").fails(1, "cannot switch the requirement")
    cli("identity user reset-mfa --yes", user.key).fails(1, "cannot remove or unlock")
    cli("identity user show", new_id()).fails(1, "cannot remove or unlock")


def test_unlock_then_reset(cli, identity, user):
    assert cli("identity user show -o mfa", user.key).lines == ["mfa  locked"]

    run = cli("identity user unlock-mfa --yes -o mfa", user.key)
    assert run.lines == ["mfa  enrolled"]
    assert "clear its 7 open attempts, which have locked it" in run.err
    assert "nothing holds or locks it" in cli("identity user unlock-mfa", user.key).ok().err

    assert "removed the authenticator" in cli("identity user reset-mfa -y", user.key).ok().err
    assert "has no authenticator enrolled" in cli("identity user reset-mfa", user.key).ok().err
    assert [call.op for call in identity.changes()] == ["user_mfa_unlock", "user_mfa_reset"]


@pytest.mark.parametrize(
    "verb, status, code, now, exit_code, says",
    [
        ("reset", 404, None, "gone", 0, "this run's request did not remove it"),
        ("reset", 503, None, "gone", 0, "removed it before its answer was lost"),
        ("reset", 404, None, "same", 3, "the user still has it"),
        ("reset", 409, "second_factor_changed", "other", 1, "has a different authenticator now"),
        ("reset", 500, "change_not_recorded", "gone", 1, "reads back with no authenticator"),
        ("reset", 403, None, "gone", 1, "error (Refused): duzazadov refused (403): no"),
        ("unlock", 503, None, "clear", 0, "sending it again"),
        ("unlock", 404, None, "gone", 3, "there is nothing to unlock"),
        ("unlock", 404, None, "same", 3, "it still has 7 open attempts"),
        ("unlock", 404, None, "unreadable", 3, "Check with `corveladm identity user show`"),
    ],
)
def test_a_failed_change_is_judged_by_the_user(
    cli, identity, user, verb, status, code, now, exit_code, says
):
    same = user["mfa"]
    factors = {
        "gone": None,
        "other": {**same, "factor_id": new_id()},
        "clear": {**same, "open_attempts": 0},
    }

    def refuse(call):
        identity.update(user, mfa=factors.get(now, same))
        raise Refusal(status, "no", error_code=code)

    identity.on(f"user_mfa_{verb}", refuse)
    if now == "unreadable":
        identity.fail("user_view", 500, skip=1)

    run = cli(f"identity user {verb}-mfa --yes", user.key)
    assert run.code == exit_code and says in run.err
    assert len(identity.changes()) == (3 if status == 503 else 1)
