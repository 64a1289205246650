"""Compute nodes."""

from .. import Reply, timestamp
from . import behaviour

_LONGEST_WINDOW = 86400  # seconds


@behaviour.defaults("CnView")
def node(api, fields):
    return {"state": "approved"}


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
