"""The stand-in host on which the control plane's infra zones come and go, when a test gives it one.

Provisioning a zone over HTTP configures it on the host, as the node's agent would, and a corveld
zone answers its health socket as its daemon would. A teardown removes the zone.
"""

import os
import threading

from ..host.fake.health import health_server
from . import behaviour


def _answer_health(socket):
    server = health_server(socket)
    server.daemon_threads = True
    os.chmod(socket, 0o777)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


@behaviour.setup
def prepare(api):
    api.state.zone_host = None
    api.state.zone_daemons = {}


def place_zones_on(api, host):
    """From now on the zones that `api` provisions or retires do so on `host`."""
    api.state.zone_host = host


def zone_appears(api, zone, alias, kind):
    host = api.state.zone_host
    if host is None:
        return
    host.configure_zone(zone, alias)
    if kind == "corveld":
        socket = host.path(f"/zones/{zone}/root/data/run/corveld.sock")
        api.state.zone_daemons[zone] = _answer_health(socket)


def zone_goes(api, zone):
    if daemon := api.state.zone_daemons.pop(zone, None):
        daemon.shutdown()
        daemon.server_close()
    host = api.state.zone_host
    if host is not None and zone in host.state()["zones"]:
        host.run(["zonecfg", "-u", zone, "delete", "-F"]).ok()
