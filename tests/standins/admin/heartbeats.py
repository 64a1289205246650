"""The node agents' heartbeats: a compute node whose agent beats is seen at the moment it is read,
to the microsecond, as an agent that heartbeats all along would be."""

from datetime import datetime, timezone

from . import behaviour


@behaviour.setup
def prepare(api):
    api.state.beating = set()


def agent_heartbeats(api, server_uuid):
    """From now on the agent of `server_uuid` heartbeats."""
    api.state.beating.add(server_uuid)


@behaviour.on("cn_view")
def view(api, call):
    node = call.proceed()
    if node.key in api.state.beating:
        moment = datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")
        node = api.update(node, last_seen=moment)
    return node
