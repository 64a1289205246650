"""The life of an instance. Changes of state take effect at once."""

from .. import Refusal, timestamp
from . import behaviour

GIB = 1 << 30

_STATE_AFTER = {
    "instance_start": "running",
    "instance_stop": "stopped",
    "instance_reboot": "running",
}


@behaviour.defaults("Instance")
def instance(api, fields):
    return {"state": "running", "cpu": 1, "memory_bytes": GIB}


@behaviour.defaults("DiskView")
def disk(api, fields):
    return {"size_bytes": 10 * GIB}


@behaviour.on("instance_create", "system_instance_create")
def create(api, call):
    created = call.proceed()
    nodes = (node.key for node in api.all("CnView", state="approved"))
    api.update(created, host_cn_uuid=call.query.get("cn") or next(nodes, None))

    size = call.json.get("disk_bytes") or 10 * GIB
    shared = {"instance": created, "created_at": created["created_at"]}
    api.add("DiskView", name="boot", size_bytes=size, **shared)
    if subnet := api.store.find("Subnet", created["primary_subnet_id"]):
        api.add("Nic", name="primary", subnet=subnet, **shared)
    return created


@behaviour.on(*_STATE_AFTER)
def change_state(api, call):
    found = call.proceed()
    if found["state"]["state"] == "deleting":
        raise Refusal(409, "the instance is being deleted")
    return api.update(found, state=_STATE_AFTER[call.op], time_state_updated=timestamp())


@behaviour.on("instance_delete")
def delete(api, call):
    """Its NICs and disks go with it."""
    found = api.store.get("Instance", call.params["instance_id"])
    for record in (*api.all("Nic", instance=found), *api.all("DiskView", instance=found), found):
        api.remove(record)
    return {**found, "state": "deleting"}


@behaviour.on("disk_resize")
def resize(api, call):
    found = api.store.get("DiskView", call.params["disk_id"])
    if call.json["size_bytes"] <= found["size_bytes"]:
        raise Refusal(400, "a disk can only grow")

    api.update(found, size_bytes=call.json["size_bytes"])
    running = api.all("Instance", id=found["instance_id"], state="running")
    return {"disk": found, "reboot_required": bool(running)}
