"""The one-shot tokens with which a new infra zone fetches its TLS bundle. Each minted token is kept
in `api.state.cert_bootstrap_tokens`, by its secret, with the zone it unlocks."""

from .. import Refusal, Reply, new_id, timestamp
from . import behaviour

_HOUR, _LONGEST = 3600, 86400


@behaviour.setup
def prepare(api):
    api.state.cert_bootstrap_tokens = {}


@behaviour.on("certificate_bootstrap_token_create")
def mint(api, call):
    request = call.json
    lifetime = request.get("expires_in_seconds", _HOUR)
    if not 0 < lifetime <= _LONGEST:
        raise Refusal(400, f"expires_in_seconds must be from 1 to {_LONGEST}")

    token = f"cbt_{new_id().replace('-', '')}"
    api.state.cert_bootstrap_tokens[token] = {"zone": request["zone"],
                                              "zone_uuid": request["zone_uuid"]}
    issued = {"id": new_id(), "token": token, "zone": request["zone"],
              "description": request["description"], "created_at": timestamp(),
              "expires_at": timestamp(seconds=lifetime)}
    return Reply(issued, status=201)
