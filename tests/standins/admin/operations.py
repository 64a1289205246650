"""Long-running operations, which take a step each time they are viewed."""

from .. import description, timestamp
from . import behaviour

_UNFINISHED = ("pending", "running", "unwinding", "stuck")

# The replies with which a request hands over to an operation.
_ANNOUNCEMENTS = [
    name
    for name, schema in description.load("admin").schemas.items()
    if name.endswith(("Started", "Accepted")) and "operation_id" in schema.get("properties", {})
]


@behaviour.setup
def prepare(api):
    api.state.operation_course = ["succeeded"]
    api.state.operations_ahead = {}


def begin_operation(api, kind, course=None, **fields):
    """Stores an operation that will show the states of `course`, one for each view."""
    operation = api.add(
        "OperationDetail", kind=kind, state="running", time_created=timestamp(), **fields
    )
    api.state.operations_ahead[operation.key] = list(
        api.state.operation_course if course is None else course
    )
    return operation


def set_operation_state(api, operation, state):
    api.update(operation, state=state, time_done=None if state in _UNFINISHED else timestamp())


@behaviour.defaults(*_ANNOUNCEMENTS)
def announcement(api, fields):
    return {"operation_id": begin_operation(api, "maintenance").key}


@behaviour.on("operation_view")
def view(api, call):
    operation = call.proceed()
    if ahead := api.state.operations_ahead.get(operation.key):
        set_operation_state(api, operation, ahead.pop(0))
    return operation


@behaviour.on("operation_list")
def summaries(api, call):
    members = api.description.properties("OperationSummary")
    wanted = {"id": call.query.get("resource_id"), "scope": call.query.get("resource_scope")}
    return [
        {name: value for name, value in operation.items() if name in members}
        for operation in api.all("OperationDetail") + api.all("OperationSummary")
        if not wanted["id"] or wanted in operation["references"]
    ]


@behaviour.on("operation_abandon")
def abandon(api, call):
    operation = api.store.get("OperationDetail", *call.params.values())
    api.state.operations_ahead.pop(operation.key, None)
    set_operation_state(api, operation, "unwound")
    return {"id": operation.key, "poked_nodes": 1}


@behaviour.on("job_abandon")
def abandon_job(api, call):
    status = {"status": "failed", "reason": call.json.get("reason", "abandoned")}
    return api.update(call.proceed(), status=status, completed_at=timestamp())
