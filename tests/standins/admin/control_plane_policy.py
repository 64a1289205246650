"""The control-plane policy. On a control plane that genesis has just made, none is declared until
setup seeds it: `api.state.policy_declared = False` (elsewhere one exists unasked)."""

from .. import Refusal
from . import behaviour


@behaviour.setup
def prepare(api):
    api.state.policy_declared = True


@behaviour.on("control_plane_policy_view")
def view(api, call):
    if not api.state.policy_declared and not api.all("ControlPlanePolicy"):
        raise Refusal(404, "no control-plane policy is declared")
    return call.proceed()
