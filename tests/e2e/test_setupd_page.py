"""The installer page's whole install, in Debian's Chromium inside the stand-in host: this lays out
the single-node example's machine on its network, and `node --test` runs the browser's side
(services/corvel-setupd/web/tests/whole-install.mjs) there. Its screenshots are kept in the build
folder, under page-screenshots/."""

import json
import shutil

from harness.program import BIN, ROOT
from test_setupd_install import CHILD
from test_setupd_preflight import SERVERS
from test_storage_phase import machine

RUN = ROOT / "services/corvel-setupd/web/tests/whole-install.mjs"
SHOTS = BIN.parent / "page-screenshots"
CONSOLE_ZONE = "8a1f2c3d-4b5e-4f60-9a7b-1c2d3e4f5a6b"


def on_its_network(host):
    """The single-node example's machine, booted from its stick (mounted where the platform mounts
    it), on its network: its port holds the lease the page reached it through, at the plan's
    address; the gateway answers a ping and serves names and time; nothing answers yet at the
    console's address. It knows the console's zone as the control plane's install leaves it, for
    the result to name."""
    facts = json.loads(host.path("/root/media/facts.json").read_text())
    facts["nics"][0]["ip4addrs"] = ["192.168.1.10"]
    host.write("/root/media/facts.json", json.dumps(facts))
    host.write("/root/corveladm", CHILD)
    host.run("chmod 755 /root/corveladm").ok()
    with host.edit() as state:
        state["addresses"] = {"igc0/v4": {"cidr": "192.168.1.10/24", "type": "dhcp"}}
        state["answering"] = ["192.168.1.1"]
        state["quarn"][CONSOLE_ZONE] = {
            "alias": "corvel-corveld",
            "customer_metadata": {"corvel:admin_public_url": "https://192.168.1.11"},
            "nics": [{"ip": "192.168.1.11", "primary": True}],
        }
    host.zlogin(CONSOLE_ZONE, ["/usr/sbin/ipadm", "show-addr", "-p", "-o", "addrobj,type,addr"],
                stdout="net0/v4:static:192.168.1.11/24\n")
    host.run(["bash", "-c", ". /lib/kvq/usb-key.sh && mount_usb_key /mnt/usbkey"]).ok()
    host.add_address("192.168.1.1/32")
    return host.spawn(["/usr/bin/python3", "-c", SERVERS, "0", "192.168.1.1"])


def test_the_page_installs_the_single_node_example_through_both_boots(standin_host):
    gateway = on_its_network(machine(standin_host, "single-node"))
    run = standin_host.run(["/usr/bin/node", "--test", RUN], timeout=600,
                           env={"CORVEL_BIN": str(BIN), "PAGE_SHOTS": "/tmp/page-screenshots"})
    gateway.kill()
    shots = standin_host.path("/tmp/page-screenshots")
    if shots.is_dir():
        shutil.copytree(shots, SHOTS, dirs_exist_ok=True)
    assert run.code == 0, run.out + run.err
