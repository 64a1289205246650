"""The realms of the fleet and of silos, their second-factor rule, and users' authenticators."""

from datetime import datetime, timedelta, timezone

from .. import Refusal
from . import behaviour

SYSTEM_REALM = "00000000-0000-4000-8000-000000000000"

_RULES = {
    "mfa_available": True,
    "mfa_required": False,
    "min_password_chars": 12,
    "password_login_allowed": True,
}


def add_system_realm(api):
    return api.add(
        "RealmView", id=SYSTEM_REALM, name="system", scope={"kind": "system"}, login_policy=_RULES
    )


def _silo_realms(api, silo):
    return [realm for realm in api.all("RealmView") if realm["scope"].get("silo_id") == silo]


def add_silo_realm(api, silo):
    """The realm of the silo of that id."""
    scope = {"kind": "silo", "silo_id": silo}
    return api.add("RealmView", name=f"silo-{silo[:8]}", scope=scope, login_policy=_RULES)


@behaviour.on("silo_realm_view")
def silo_realm(api, call):
    for realm in _silo_realms(api, call.params["silo_id"]):
        return realm
    raise Refusal(404, "the silo has no realm", error_code="silo_realm_not_found")


@behaviour.on("silo_realm_create")
def create_silo_realm(api, call):
    silo = call.params["silo_id"]
    return next(iter(_silo_realms(api, silo)), None) or add_silo_realm(api, silo)


@behaviour.on("realm_mfa_required_set")
def set_mfa_required(api, call):
    realm = api.store.get("RealmView", call.params["realm"])
    return api.update(realm, login_policy={**realm["login_policy"], **call.json})


def _enrolled(api, call):
    user = api.store.get("UserView", call.params["user_id"])
    if not user.get("mfa"):
        raise Refusal(404, "the user has no authenticator")
    if user["mfa"]["factor_id"] != call.params["factor_id"]:
        raise Refusal(409, "the authenticator changed", error_code="second_factor_changed")
    return user


@behaviour.on("user_mfa_reset")
def reset_mfa(api, call):
    api.update(_enrolled(api, call), mfa=None)


@behaviour.on("user_mfa_unlock")
def unlock_mfa(api, call):
    user = _enrolled(api, call)
    cleared = {"open_attempts": 0, "locked": False, "retry_at": None}
    return api.update(user, mfa={**user["mfa"], **cleared})


@behaviour.on("realm_issuer_rename")
def rename_issuer(api, call):
    """The realm mints under the new base; the old issuer stays accepted for `grace_secs` (an
    hour when absent), and not at all with 0."""
    realm = api.store.get("RealmView", call.params["realm"])
    issuer = f"{call.json['issuer_url']}/realms/{realm['id']}"
    aliases = [a for a in realm.get("issuer_aliases", []) if a["issuer"] != issuer]
    grace = call.json.get("grace_secs", 3600)
    if issuer != realm["issuer_url"] and grace:
        until = datetime.now(timezone.utc) + timedelta(seconds=grace)
        aliases.append({"issuer": realm["issuer_url"], "expires_at": until.strftime("%Y-%m-%dT%H:%M:%SZ")})
    return api.update(realm, issuer_url=issuer, issuer_aliases=aliases)
