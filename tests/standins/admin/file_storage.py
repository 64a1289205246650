"""File storage: deployments, which take a step each time they are viewed, and filesystems.

A new deployment is provisioning until it is first viewed, and a destroyed one is gone once a view
has seen it destroying. A deleted filesystem is gone at once. An upgrade completes at once.
"""

from .. import Reply, new_id, timestamp
from . import behaviour


def _zone(plan, role, index, place):
    prefix = "master" if role == "master" else "storage"
    return {
        "alias": f"corvel-dorvafs-{prefix}{index}",
        "cn_uuid": place["cn_uuid"],
        "control_ip": place["control_ip"],
        "role": role,
        "storage_ip": place["storage_ip"],
        "zone_uuid": new_id(),
    }


@behaviour.on("dorvafs_deployment_create")
def create(api, call):
    """The same plan again gives the deployment that it made."""
    plan = call.json
    found = api.all("DorvafsDeploymentView", name=plan["name"])
    if found:
        return Reply(found[0], 201)
    zones = [_zone(plan, "master", i, m) for i, m in enumerate(plan["masters"])]
    zones += [_zone(plan, "storage", i, s) for i, s in enumerate(plan["storage_nodes"])]
    facts = {key: plan[key] for key in plan if key not in ("masters", "storage_nodes", "admin_port")}
    created = api.add(
        "DorvafsDeploymentView", state="provisioning", zones=zones, updated_at=timestamp(), **facts
    )
    return Reply(created, 201)


@behaviour.on("dorvafs_deployment_view")
def view(api, call):
    deployment = call.proceed()
    if deployment["state"] == "provisioning":
        api.update(deployment, state="active")
    elif deployment["state"] == "destroying":
        api.remove(deployment)
    return deployment


@behaviour.on("dorvafs_deployment_destroy")
def destroy(api, call):
    return Reply(api.update(call.proceed(), state="destroying"), 202)


@behaviour.on("dorvafs_deployment_upgrade")
def upgrade(api, call):
    deployment = api.store.get("DorvafsDeploymentView", call.params["id"])
    request = call.json
    covered = [z for z in deployment["zones"] if request["storage"] or z["role"] == "master"]
    zones = [
        {
            "alias": zone["alias"],
            "cn_uuid": zone["cn_uuid"],
            "from_image_uuid": deployment["image_uuid"],
            "phase": "pending",
            "role": zone["role"],
            "zone_uuid": zone["zone_uuid"],
        }
        for zone in covered
    ]
    started = {
        "from_image_uuid": deployment["image_uuid"],
        "operation_id": new_id(),
        "started_at": timestamp(),
        "state": "running",
        "storage": request["storage"],
        "to_image_uuid": request["image_uuid"],
        "zones": zones,
    }
    if "image_stamp" in request:
        started["to_image_stamp"] = request["image_stamp"]
    plan = {"deployment_id": deployment["id"], "dry_run": request["dry_run"], "upgrade": started}
    if not request["dry_run"]:
        plan["operation_id"] = started["operation_id"]
        done = [{**zone, "phase": "upgraded"} for zone in zones]
        api.update(
            deployment,
            image_uuid=request["image_uuid"],
            upgrade={**started, "state": "completed", "zones": done, "finished_at": timestamp()},
        )
    return Reply(plan, 202)


@behaviour.on("storage_filesystem_delete")
def delete_filesystem(api, call):
    filesystem = api.store.get("Filesystem", call.params["id"])
    api.remove(filesystem)
    return Reply({**filesystem, "state": "deleting"}, 202)
