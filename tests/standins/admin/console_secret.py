"""The rollout of the admin console's secret to the corveld zones."""

from .. import Refusal
from . import behaviour
from .operations import begin_operation


@behaviour.setup
def prepare(api):
    api.state.rollouts = []  # (operation, request)


def delivered_secret(api):
    """The secret that the consoles hold, if a rollout has succeeded."""
    done = [asked for operation, asked in api.state.rollouts if operation["state"] == "succeeded"]
    return done[-1]["client_secret"] if done else None


def _running(api):
    for operation, asked in api.state.rollouts:
        if operation["state"] in ("pending", "running", "unwinding"):
            return {"operation_id": operation.key, "generation": asked["generation"]}
    return None


@behaviour.on("console_secret_rollout_plan")
def plan(api, call):
    running = _running(api)
    return {
        "blockers": ["a rollout is running"] if running else [],
        "deliverable": not running,
        "running": running,
        "zones": api.all("ConsoleSecretRolloutZone"),
    }


@behaviour.on("console_secret_rollout_start")
def start(api, call):
    if _running(api):
        raise Refusal(409, "a rollout is running")
    operation = begin_operation(api, "console-secret-rollout")
    api.state.rollouts.append((operation, call.json))
    return {"operation_id": operation.key}
