"""Signing in with a password, and refresh tokens that work once."""

from .. import Refusal, new_id, timestamp
from . import behaviour


@behaviour.setup
def prepare(api):
    api.required_headers["api-version"] = api.description.version
    api.state.passwords = {"operator": "correct horse"}
    api.state.refresh_tokens = set()


def issue_tokens(api, access_seconds=3600, refresh_seconds=86400):
    """A new pair of tokens. One whose life is not positive is not accepted."""
    access, refresh = f"access-{new_id()}", f"refresh-{new_id()}"
    if access_seconds > 0 and api.tokens is not None:
        api.tokens.add(access)
    if refresh_seconds > 0:
        api.state.refresh_tokens.add(refresh)
    return {
        "access_token": access,
        "refresh_token": refresh,
        "access_expires_at": timestamp(seconds=access_seconds),
        "refresh_expires_at": timestamp(seconds=refresh_seconds),
    }


@behaviour.on("auth_login")
def login(api, call):
    if api.state.passwords.get(call.json["username"]) != call.json["password"]:
        raise Refusal(401, "invalid credentials")
    return issue_tokens(api)


@behaviour.on("auth_refresh")
def refresh(api, call):
    if call.json["refresh_token"] not in api.state.refresh_tokens:
        raise Refusal(401, "invalid refresh token")
    api.state.refresh_tokens.remove(call.json["refresh_token"])
    return issue_tokens(api)


@behaviour.defaults("CurrentUser")
def current_user(api, fields):
    return {"username": "operator"}
