"""The caller's API keys. A minted key's secret is a bearer that the control plane accepts until the
key is revoked; `api.state.api_key_secrets` maps each key's id to it."""

from .. import Reply, new_id, timestamp
from . import behaviour


@behaviour.setup
def prepare(api):
    api.state.api_key_secrets = {}


@behaviour.on("current_user_api_key_create")
def mint(api, call):
    key = api.add("ApiKeyView", description=call.json["description"],
                  scope=call.json.get("scope", "full"), created_at=timestamp())
    secret = f"cvk_{new_id().replace('-', '')}"
    api.state.api_key_secrets[key["id"]] = secret
    if api.tokens is not None:
        api.tokens.add(secret)
    return Reply({**key, "secret": secret}, status=201)


@behaviour.on("current_user_api_key_delete")
def revoke(api, call):
    answer = call.proceed()
    secret = api.state.api_key_secrets.pop(call.params["api_key_id"], None)
    if secret and api.tokens is not None:
        api.tokens.discard(secret)
    return answer
