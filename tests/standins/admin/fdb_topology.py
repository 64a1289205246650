"""FoundationDB's members as the control plane grows and shrinks them: a plan with the hash that an
approval binds, the operation that adds or retires the member and spends that approval, and the
status of the cluster that the members make."""

import hashlib
import json

from .. import timestamp
from . import behaviour
from .host_zones import zone_appears, zone_goes
from .operations import begin_operation


def members(api):
    """The FoundationDB zones that serve the cluster, founder first."""
    zones = api.all("InfraZone", kind="fdb")
    return [zone for zone in zones if zone.get("state", "active") == "active"]


def _plan_hash(api, operation, request):
    basis = {"operation": operation, "request": request, "members": [z.key for z in members(api)]}
    return hashlib.sha256(json.dumps(basis, sort_keys=True).encode()).hexdigest()


def _plan(api, operation, request):
    plan_hash = _plan_hash(api, operation, request)
    shown = [{"alias": z["alias"], "zone_uuid": z.key} for z in members(api)]
    ready = any(not a.get("consumed_at") for a in api.all("FdbTopologyApproval", plan_hash=plan_hash))
    return {"members": shown, "plan_hash": plan_hash, "approval_ready": ready, "standing_open": False}


def _spend_approval(api, operation, request, spender):
    """The approval of this plan's hash, or else of a plan that a test scripted, is spent."""
    unspent = [a for a in api.all("FdbTopologyApproval", operation=operation)
               if not a.get("consumed_at")]
    plan_hash = _plan_hash(api, operation, request)
    unspent.sort(key=lambda approval: approval["plan_hash"] != plan_hash)
    if unspent:
        api.update(unspent[0], consumed_at=timestamp(), consumed_by=spender.key)


@behaviour.on("fdb_approval_create")
def approve(api, call):
    return api.add(
        "FdbTopologyApproval",
        operation=call.json["operation"],
        plan_hash=call.json["plan_hash"],
        method="console",
        approved_by="operator",
        created_at=timestamp(),
        expires_at=timestamp(seconds=call.json.get("expires_in_secs", 3600)),
    )


@behaviour.on("fdb_grow_plan")
def grow_plan(api, call):
    request = call.json
    return {
        **_plan(api, "grow", request),
        "alias": request["alias"],
        "control_ip": request["control_ip"],
        "target_cn_uuid": request["target_cn_uuid"],
        "cpu_cap": request.get("cpu_cap", 200),
        "quota_gb": request.get("quota_gb", 20),
        "ram_mb": request.get("ram_mb", 2048),
    }


@behaviour.on("fdb_grow")
def grow(api, call):
    operation = begin_operation(api, "fdb_grow")
    _spend_approval(api, "grow", call.json, operation)
    member = api.add(
        "InfraZone",
        alias=call.json["alias"],
        kind="fdb",
        control_ip=call.json["control_ip"],
        host_cn_uuid=call.json["target_cn_uuid"],
        provenance="control_plane",
        state="active",
    )
    zone_appears(api, member.key, member["alias"], "fdb")
    return {"operation_id": operation.key}


@behaviour.on("fdb_decommission_plan")
def decommission_plan(api, call):
    return {**_plan(api, "decommission", call.json), "zone_uuid": call.json["zone_uuid"]}


@behaviour.on("fdb_decommission")
def decommission(api, call):
    operation = begin_operation(api, "fdb_decommission")
    _spend_approval(api, "decommission", call.json, operation)
    if member := api.store.find("InfraZone", call.json["zone_uuid"]):
        api.update(member, state="destroyed", updated_at=timestamp())
        zone_goes(api, member.key)
    return {"operation_id": operation.key}


@behaviour.on("fdb_status_view")
def status(api, call):
    count = len(members(api))
    return {
        "available": count > 0,
        "quorum_reachable": count > 0,
        "processes": count,
        "machines": count,
        "coordinators_total": count,
        "coordinators_reachable": count,
        "data_healthy": True,
        "data_moving": False,
    }
