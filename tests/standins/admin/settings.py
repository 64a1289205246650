"""Cluster settings, which are known by their dotted keys, and the audit log."""

import hashlib

from .. import Refusal
from . import behaviour


def add_setting(api, key, value, **fields):
    """Stores a setting, which is at its default unless another is given."""
    entry = api.add("ConfigEntry", key=key, **fields)
    entry.update(value=value, default=fields.get("default", value))
    return entry


def _only(records, what):
    if not records:
        raise Refusal(404, f"no such {what}")
    return records[0]


@behaviour.on("config_view")
def setting(api, call):
    return _only(api.all("ConfigEntry", key=call.params["key"]), "key")


@behaviour.on("config_update", "config_reset")
def change_setting(api, call):
    entry = setting(api, call)
    entry["value"] = call.json["value"] if call.method == "PUT" else entry["default"]
    return entry


def _head(api):
    events = api.all("AuditEvent")
    return {"head": {"seq": events[-1]["seq"], "hash": events[-1]["hash"]}} if events else {}


@behaviour.on("audit_event_list")
def events(api, call):
    after = int(call.query.get("after_seq", -1))
    later = [event for event in api.all("AuditEvent") if event["seq"] > after]
    return {"events": later[: int(call.query.get("limit", api.page_size))], **_head(api)}


@behaviour.on("audit_event_view")
def event(api, call):
    return _only(api.all("AuditEvent", seq=int(call.params["seq"])), "event")


@behaviour.defaults("AuditEvent")
def chained(api, fields):
    last = _head(api).get("head", {"seq": 0, "hash": ""})
    seq = last["seq"] + 1
    digest = hashlib.sha256(f"{last['hash']}{seq}".encode()).hexdigest()
    return {"seq": seq, "prev_hash": last["hash"], "hash": digest}


@behaviour.on("audit_chain_verify")
def verify(api, call):
    previous = {"seq": 0, "hash": ""}
    for each in api.all("AuditEvent"):
        if each["prev_hash"] != previous["hash"]:
            mismatch = {"seq": each["seq"], "message": "prev_hash does not match"}
            return {"outcome": {"Mismatch": mismatch}, **_head(api)}
        previous = each
    return {"outcome": {"Ok": {"verified_to": previous["seq"]}}, **_head(api)}
