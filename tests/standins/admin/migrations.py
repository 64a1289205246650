"""Migrations, which take a step each time they are viewed and log each step."""

from .. import Refusal, new_id, timestamp
from . import behaviour
from .operations import begin_operation, set_operation_state

_ENDS = {"successful": "succeeded", "failed": "failed", "aborted": "unwound"}
_PHASES = {"sync": "sync", "switch": "switch", "successful": "switch"}


@behaviour.setup
def prepare(api):
    api.state.migration_course = ["successful"]
    api.state.migrations_ahead = {}


@behaviour.on("instance_migrate")
def migrate(api, call):
    instance = api.store.get("Instance", call.params["instance_id"])
    current = [m for m in api.all("MigrationRecord", instance=instance) if m["state"] not in _ENDS]
    if call.json.get("action") == "abort":
        if not current:
            raise Refusal(409, "the instance is not migrating")
        _enter(api, current[0], "aborted")
        return _handle(current[0])
    if current:
        raise Refusal(409, "the instance is already migrating")

    source = instance.get("host_cn_uuid", new_id())
    others = (node.key for node in api.all("CnView", state="approved") if node.key != source)
    references = [{"id": instance, "scope": "instance"}]
    operation = begin_operation(api, "instance-migrate", course=[], references=references)
    migration = api.add(
        "MigrationRecord",
        instance=instance,
        action_requested=call.json.get("action", "begin"),
        cold=call.json.get("cold", False),
        source_cn=source,
        target_cn=call.json.get("target_server_uuid") or next(others, new_id()),
        saga_id=operation,
        created_at=timestamp(),
        started_at=timestamp(),
    )
    api.state.migrations_ahead[migration.key] = list(api.state.migration_course)
    return _handle(migration)


@behaviour.on("migration_view")
def view(api, call):
    migration = call.proceed()
    if ahead := api.state.migrations_ahead.get(migration.key):
        _enter(api, migration, ahead.pop(0))
    return migration


@behaviour.on("migration_progress_list")
def progress(api, call):
    after = int(call.query.get("after_seq", 0))
    return [event for event in call.proceed() if event["seq"] > after]


@behaviour.on("migration_abort_create")
def abort(api, call):
    migration = api.store.get("MigrationRecord", call.params["migration_id"])
    if migration["state"] in _ENDS:
        raise Refusal(409, f"the migration has ended {migration['state']}")
    _enter(api, migration, "aborted")
    return _handle(migration)


@behaviour.on("migration_recover_create")
def recover(api, call):
    migration = api.store.get("MigrationRecord", call.params["migration_id"])
    _enter(api, migration, "successful" if call.json["to"] == "target" else "aborted")
    return _handle(migration)


def _handle(migration):
    return {"migration_id": migration.key, "operation_id": migration.get("saga_id", new_id())}


def _enter(api, migration, state):
    step = {
        "state": state,
        "phase": _PHASES.get(state, migration["phase"]),
        "error": "the target node stopped answering" if state == "failed" else None,
    }
    seq = migration["last_progress_seq"] + 1
    api.update(migration, last_progress_seq=seq, **step)

    label = "end" if state in _ENDS else "phase_transition"
    event = {"seq": seq, "type": label, "timestamp": timestamp(), **step}
    api.add("MigrationProgressEvent", migration=migration, **event)
    if state in _ENDS:
        _finish(api, migration)


def _finish(api, migration):
    migration["finished_at"] = timestamp()
    api.state.migrations_ahead.pop(migration.key, None)
    if operation := api.store.find("OperationDetail", migration.get("saga_id")):
        set_operation_state(api, operation, _ENDS[migration["state"]])

    instance = api.store.find("Instance", migration["instance_id"])
    if instance and migration["state"] == "successful":
        api.update(instance, host_cn_uuid=migration.get("target_cn"))
