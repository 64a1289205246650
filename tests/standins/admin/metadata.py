"""Guest metadata: a layer of entries for each owner, merged for an instance."""

from .. import Refusal, timestamp
from . import behaviour


@behaviour.setup
def prepare(api):
    api.state.metadata = {}  # (scope, owner's id) -> key -> entry
    api.state.metadata_generation = 0


def _layer(api, call):
    return api.state.metadata.setdefault((call.params["scope"], call.params["scope_id"]), {})


@behaviour.on("system_meta_list")
def entries(api, call):
    return list(_layer(api, call).values())


@behaviour.on("system_meta_entry_view")
def view(api, call):
    if entry := _layer(api, call).get(call.query["key"]):
        return entry
    raise Refusal(404, "no such metadata entry")


@behaviour.on("system_meta_entry_update")
def update(api, call):
    key = call.query["key"]
    near = call.params["scope"] in ("project", "instance")
    entry = _layer(api, call)[key] = {
        "key": key,
        "guest_visible": near or key.startswith(("config/", "state/")),
        "guest_writable": False,
        "updated_at": timestamp(),
        "updated_by": "operator",
        **call.json,
    }
    api.state.metadata_generation += 1
    return {"entry": entry, "generation": api.state.metadata_generation}


@behaviour.on("system_meta_entry_delete")
def delete(api, call):
    del _layer(api, call)[view(api, call)["key"]]


@behaviour.on("instance_realized_meta_view")
def realized(api, call):
    instance = api.store.get("Instance", call.params["instance_id"])
    owners = {
        "silo": api.store.get("Tenant", instance["tenant_id"])["silo_id"],
        "tenant": instance["tenant_id"],
        "project": instance["project_id"],
        "instance": instance["id"],
    }
    merged = {}
    for scope, owner in owners.items():
        for key, entry in api.state.metadata.get((scope, owner), {}).items():
            value = {name: member for name, member in entry.items() if name != "key"}
            merged[key] = {"key": key, "from": scope, "value": value}
    return [merged[key] for key in sorted(merged)]
