"""OAuth clients and their secrets. A repeated create or rotation is answered like the first."""

from .. import Refusal, timestamp
from . import behaviour

_DEFAULT_IDS = {"portal": "corvel-portal", "cli": "corvel"}
_GRANTS = {
    "console": ["authorization_code", "refresh_token"],
    "portal": ["authorization_code", "refresh_token"],
    "cli": ["device_code", "refresh_token"],
    "registrar": ["client_credentials"],
}


@behaviour.setup
def prepare(api):
    # By row id. The real service keeps only hashes.
    api.state.secrets = {}
    api.state.replaced_secrets = {}


def add_client(api, realm, kind, client_id, secret=None, **fields):
    """Registers a client in the realm of that id. One with a secret is confidential."""
    usual = {"grant_types": _GRANTS.get(kind, []), "scopes_allowed": ["openid", "profile"]}
    client = api.add(
        "ClientView",
        realm_id=realm,
        kind=kind,
        client_id=client_id,
        confidential=secret is not None,
        secret_generation=1 if secret else 0,
        created_at=timestamp(),
        **{**usual, **fields},
    )
    api.state.secrets[client.key] = secret
    return client


def _client(api, call):
    return api.store.get("ClientView", call.params["id"])


@behaviour.on("client_list")
def clients(api, call):
    return api.all("ClientView", realm_id=call.params["realm"])


@behaviour.on("client_create")
def create(api, call):
    fields = dict(call.json["kind"])
    kind, secret = fields.pop("type"), call.json.get("client_secret")
    fields.pop("confidential", None)
    client_id = call.json.get("client_id") or _DEFAULT_IDS[kind]

    for client in api.all("ClientView", realm_id=call.params["realm"], client_id=client_id):
        as_asked = all(client[name] == value for name, value in {**fields, "kind": kind}.items())
        if as_asked and api.state.secrets.get(client.key) == secret:
            return client
        raise Refusal(409, f"client {client_id} exists", error_code="client_exists")
    return add_client(api, call.params["realm"], kind, client_id, secret, **fields)


@behaviour.on("client_update")
def update(api, call):
    client = _client(api, call)
    lists = {"redirect_uris": "redirect_uris", "grant_types": "grant_types", "scopes": "scopes_allowed"}
    for name, member in lists.items():
        kept = [entry for entry in client[member] if entry not in call.json.get(f"remove_{name}", [])]
        client[member] = list(dict.fromkeys(kept + call.json.get(f"add_{name}", [])))
    return client


@behaviour.on("client_secret_rotate")
def rotate(api, call):
    client, asked = _client(api, call), call.json
    current, generation = api.state.secrets.get(client.key), client["secret_generation"]
    overlap = asked.get("overlap_secs", 3600)

    if (asked["expected_generation"], asked["client_secret"]) == (generation - 1, current):
        return client
    if asked["expected_generation"] != generation:
        raise Refusal(409, "the secret changed since it was read", error_code="concurrent_update")
    if asked["client_secret"] == current:
        raise Refusal(400, "the new secret is the current one")
    pending = client.get("previous_secret_expires_at")
    if pending and overlap and not asked["replace_pending"]:
        raise Refusal(409, "a rotation is in its overlap", error_code="rotation_pending")

    if not (pending and overlap):
        api.state.replaced_secrets[client.key] = current if overlap else None
    api.state.secrets[client.key] = asked["client_secret"]
    return api.update(
        client,
        secret_generation=generation + 1,
        previous_secret_expires_at=timestamp(seconds=overlap) if overlap else None,
    )


@behaviour.on("client_secret_verify")
def verify(api, call):
    key = _client(api, call).key
    verdicts = {api.state.replaced_secrets.get(key): "previous", api.state.secrets[key]: "current"}
    return {"matches": verdicts.get(call.json["client_secret"], "neither")}
