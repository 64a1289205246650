"""Compute nodes."""

from .. import Refusal, Reply, new_id, timestamp
from . import behaviour

_LONGEST_WINDOW = 86400  # seconds


@behaviour.defaults("CnView")
def node(api, fields):
    return {"state": "approved"}


def _node(api, call):
    return api.store.get("CnView", call.params["cn"])


@behaviour.on("cn_approval_create")
def approve(api, call):
    def plain(code):
        return code.replace("-", "").upper()

    for pending in api.all("CnView", state="pending"):
        if plain(pending.get("claim_code", "")) == plain(call.json["code"]):
            del pending["claim_code"]
            granted = {"approved_at": timestamp(), "bound_api_key_id": new_id()}
            return api.update(pending, state="approved", **granted)
    raise Refusal(404, "no pending CN has this claim code")


@behaviour.on("cn_disable")
def disable(api, call):
    return api.update(_node(api, call), state="disabled")


@behaviour.on("cn_setup_approve")
def approve_setup(api, call):
    found = _node(api, call)
    hostname = call.json.get("hostname", found["hostname"])
    return {"cn": api.update(found, state="setting_up", hostname=hostname)}


@behaviour.on("cn_trait_view", "cn_trait_update", "cn_label_update")
def traits(api, call):
    key = _node(api, call).key
    view = api.store.find("CnTraitsView", key) or api.add("CnTraitsView", server_uuid=key)
    return view if call.method == "GET" else api.update(view, **call.json)


@behaviour.on("cn_reservoir_update")
def set_reservoir(api, call):
    return {
        **call.json,
        "server_uuid": _node(api, call).key,
        "effective_enabled": call.json.get("reservoir_enabled", True),
        "effective_percent": call.json.get("reservoir_percent", 0.8),
    }


@behaviour.on("cn_sandbox_update")
def set_sandbox(api, call):
    effective = {"enabled": False, "max_per_node": 10, "reservoir_percent": 0.1, **call.json}
    return {**call.json, "server_uuid": _node(api, call).key, "effective": effective}


@behaviour.route("cn_auto_approve_view", "GET", "/v1/system/hardware/cn-auto-approve")
def auto_approve_window(api, call):
    windows = api.all("AutoApproveWindow")
    return windows[-1] if windows else Reply(b"null")


@behaviour.on("cn_auto_approve_create")
def open_auto_approve(api, call):
    close_auto_approve(api, call)
    return api.add(
        "AutoApproveWindow",
        opened_at=timestamp(),
        opened_by="operator",
        expires_at=timestamp(seconds=min(call.json["duration_secs"], _LONGEST_WINDOW)),
        remaining_count=call.json.get("count"),
    )


@behaviour.on("cn_auto_approve_delete")
def close_auto_approve(api, call):
    for window in api.all("AutoApproveWindow"):
        api.remove(window)
