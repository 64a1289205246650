"""The zones that the control plane runs on."""

from .. import Refusal, Reply, timestamp
from . import behaviour
from .host_zones import zone_appears, zone_goes
from .operations import begin_operation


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


def _window(api, call):
    operation = call.params["operation"]
    found = api.all("FdbStandingApproval", operation=operation)
    if not found:
        raise Refusal(404, f"no standing window open for {operation}")
    return found[0]


@behaviour.on("fdb_standing_approval_update")
def open_window(api, call):
    """Opening replaces the window of that operation."""
    for window in api.all("FdbStandingApproval", operation=call.json["operation"]):
        api.remove(window)
    return api.add(
        "FdbStandingApproval",
        operation=call.json["operation"],
        opened_at=timestamp(),
        opened_by="operator",
        expires_at=timestamp(seconds=min(call.json.get("expires_in_secs", 3600), 86400)),
        remaining_count=call.json.get("remaining_count"),
    )


@behaviour.on("fdb_standing_approval_view")
def show_window(api, call):
    return _window(api, call)


@behaviour.on("fdb_standing_approval_delete")
def close_window(api, call):
    api.remove(_window(api, call))
    return Reply(b"", 204)


@behaviour.on("infra_zone_provision_create")
def provision(api, call):
    """The zone that the operation brings up is in the registry from the start."""
    started = call.proceed()
    spec = call.json["spec"]
    facts = {"alias": spec["alias"], "kind": spec["kind"], "image_uuid": spec["image_uuid"]}
    api.add("InfraZone", id=spec["zone_uuid"], host_cn_uuid=call.json["target_cn_uuid"],
            state="active", provenance="control_plane", **facts)
    zone_appears(api, spec["zone_uuid"], spec["alias"], spec["kind"])
    return started


@behaviour.on("infra_zone_teardown")
def teardown(api, call):
    """A registered zone is retired: gone from its host, and its record destroyed."""
    zone = api.store.get("InfraZone", call.params["zone_uuid"])
    operation = begin_operation(api, "infra_zone_teardown")
    api.update(zone, state="destroyed", teardown_job_id=operation.key, updated_at=timestamp())
    zone_goes(api, zone.key)
    return {"operation_id": operation.key}
