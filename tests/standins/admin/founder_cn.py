"""The founder compute node, which the global zone's agent registers with a new control plane: it
appears, pending and with a claim code, in the listing after `after` listings have not shown it."""

from .. import new_id
from . import behaviour


@behaviour.setup
def prepare(api):
    api.state.cn_registrations = {}


def agent_registers(api, server_uuid, after=0, claim_code=None):
    """Says that the agent on `server_uuid` registers its node once `after` listings have passed."""
    api.state.cn_registrations[server_uuid] = [after, claim_code or new_id()[:8].upper()]


@behaviour.on("cn_list")
def listing(api, call):
    for server_uuid, pending in list(api.state.cn_registrations.items()):
        if pending[0] > 0:
            pending[0] -= 1
            continue
        del api.state.cn_registrations[server_uuid]
        api.add("CnView", server_uuid=server_uuid, state="pending", claim_code=pending[1])
    return call.proceed()
