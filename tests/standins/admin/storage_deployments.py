"""Rolling updates of the object-storage deployments, which the control plane carries out member
by member under an operation: each view of the deployment moves one member a phase further while
the operation runs, and the operation's end settles the deployment."""

from .. import Reply, timestamp
from . import behaviour
from .operations import begin_operation

_FAILED = ("failed", "stuck", "unwound")


@behaviour.setup
def prepare(api):
    api.state.deployment_updates = {}  # deployment id -> operation id


@behaviour.on("dorvad_deployment_update")
def start_update(api, call):
    """The same candidate resumes a failed update where it stopped; another one starts afresh."""
    deployment = api.store.get("DorvadDeploymentView", call.params["id"])
    candidate = call.json
    progress = deployment.get("update")
    resumed = (deployment["state"] == "update_failed" and progress
               and progress["candidate"]["image_uuid"] == candidate["image_uuid"])
    nodes = progress["nodes"] if resumed else [
        {"node_id": node["node_id"], "phase": "pending"} for node in deployment["nodes"]
    ]
    api.update(deployment, state="updating", update={"candidate": candidate, "nodes": nodes},
               state_changed_at=timestamp())
    operation = begin_operation(api, "dorvad_update")
    api.state.deployment_updates[deployment["id"]] = operation.key
    return Reply({"deployment": deployment, "operation_id": operation.key}, 202)


@behaviour.on("dorvad_deployment_view")
def view(api, call):
    deployment = call.proceed()
    operation_id = api.state.deployment_updates.get(deployment["id"])
    if operation_id and deployment["state"] == "updating":
        _advance(api, deployment, api.store.get("OperationDetail", operation_id)["state"])
    return deployment


def _advance(api, deployment, state):
    update = deployment["update"]
    nodes = update["nodes"]
    if state == "succeeded":
        for node in nodes:
            node["phase"] = "converged"
        api.update(deployment, state="active", image_uuid=update["candidate"]["image_uuid"],
                   image_stamp=update["candidate"].get("image_stamp"))
    elif state in _FAILED:
        for node in nodes:
            if node["phase"] != "converged":
                node["phase"] = "failed"
                break
        api.update(deployment, state="update_failed")
    elif moving := next((node for node in nodes if node["phase"] != "converged"), None):
        moving["phase"] = "converged" if moving["phase"] == "updating" else "updating"
