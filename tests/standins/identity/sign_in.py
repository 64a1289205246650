"""Discovery, the device grant and rotating refresh tokens. Every realm id is a realm here."""

from .. import Refusal, new_id
from ..tokens import issue_tokens
from . import behaviour

DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"


@behaviour.setup
def prepare(api):
    api.state.device_codes = set()
    api.state.refresh_tokens = set()
    api.state.names = {}


def issuer_of(api, realm, call=None):
    """The realm's issuer under the name that the call came to: the service's own URL, or a name
    that `serve_as` gave a listener of its own."""
    base = api.state.names.get(call.headers.get("host")) if call else None
    return f"{base or api.url}/realms/{realm}"


def serve_as(api, base):
    """Discovery and keys asked for at this base (a listener that `reach` opened under a name)
    answer as that issuer, as a provider serving a second name does."""
    host = base.partition("://")[2]
    api.state.names[host] = base
    if ":" not in host:
        api.state.names[f"{host}:443"] = base


@behaviour.defaults("RealmView")
def realm(api, fields):
    id = fields.get("id", new_id())
    return {"id": id, "issuer_url": issuer_of(api, id)}


@behaviour.on("openid_configuration")
def discovery(api, call):
    issuer = issuer_of(api, call.params["realm"], call)
    protocol = f"{issuer}/protocol/openid-connect"
    return {
        "issuer": issuer,
        "authorization_endpoint": f"{protocol}/auth",
        "device_authorization_endpoint": f"{protocol}/device_authorization",
        "token_endpoint": f"{protocol}/token",
        "userinfo_endpoint": f"{protocol}/userinfo",
        "jwks_uri": f"{issuer}/jwks",
    }


@behaviour.on("jwks")
def keys(api, call):
    """One signing key, the same for every realm: nothing here checks a signature."""
    return {"keys": [{"kty": "EC", "crv": "P-256", "kid": "standin", "use": "sig",
                      "x": "f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU",
                      "y": "x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0"}]}


@behaviour.on("device_authorization")
def authorize_device(api, call):
    """The user approves at once: a test that wants a wait scripts `token`."""
    code, user_code = f"device-{new_id()}", "WDJB-MJHT"
    api.state.device_codes.add(code)
    page = f"{issuer_of(api, call.params['realm'])}/protocol/openid-connect/device"
    return {
        "device_code": code,
        "user_code": user_code,
        "verification_uri": page,
        "verification_uri_complete": f"{page}?user_code={user_code}",
        "expires_in": 600,
        "interval": 1,
    }


@behaviour.on("token")
def token(api, call):
    form = call.form
    if form["grant_type"] == DEVICE_GRANT:
        _redeem(api.state.device_codes, form.get("device_code"))
    elif form["grant_type"] == "refresh_token":
        _redeem(api.state.refresh_tokens, form.get("refresh_token"))
    else:
        raise Refusal(400, "the grant is not offered", error="unsupported_grant_type")

    pair = issue_tokens(api)
    return {
        "access_token": pair["access_token"],
        "refresh_token": pair["refresh_token"],
        "token_type": "Bearer",
        "expires_in": 3600,
        "scope": "openid profile admin",
    }


def _redeem(outstanding, grant):
    if grant not in outstanding:
        raise Refusal(400, "the grant is unknown or spent", error="invalid_grant")
    outstanding.remove(grant)
