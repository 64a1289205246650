"""Signing in with a password, and refresh tokens that work once."""

from .. import Refusal
from ..tokens import issue_tokens
from . import behaviour


@behaviour.setup
def prepare(api):
    api.required_headers["api-version"] = api.description.version
    api.state.passwords = {"operator": "correct horse"}
    api.state.refresh_tokens = set()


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
