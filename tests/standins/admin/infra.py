"""The zones that the control plane runs on."""

from .. import timestamp
from . import behaviour


@behaviour.on("infra_zone_register")
def register(api, call):
    """Creates the record, or refreshes what may change and keeps its state and provenance."""
    zone_id = call.params["zone_uuid"]
    facts = {key: value for key, value in call.json.items() if key != "initial_state"}
    found = api.store.find("InfraZone", zone_id)
    if found:
        kept = {key: found[key] for key in ("state", "provenance", "created_at") if key in found}
        return api.update(found, **{**facts, **kept}, updated_at=timestamp())
    state = call.json.get("initial_state", "active")
    return api.add("InfraZone", id=zone_id, state=state, **facts)
