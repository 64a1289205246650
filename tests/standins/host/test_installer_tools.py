"""The host tools of the installer's start-up, storage phase and media wait in the stand-in host."""

import shlex
import time

from .forms import Row, check

STICK = "c3t0d0"
SEED = "cd \"$1\" && find . \\( -path ./run -print -prune \\) -o -print | cpio -pdm \"$2\""

BOOT = [
    Row("bootparams", 0, "corvel_installer=1\n"),
    Row("dumpadm -e", 0, "Estimated dump size: 3072M"),
    Row("dumpadm -d /dev/zvol/dsk/zones/dump", 0, "Dump device: /dev/zvol/dsk/zones/dump"),
    Row("dumpadm -d /dev/zvol/dsk/zones/nothing", 1, "cannot use"),
    Row("getconf PAGESIZE", 0, "4096"),
    Row("disklist -a", 0, f"c1t0d0 {STICK}\n"),
    Row("disklist -r", 0, f"{STICK}\n"),
    Row(f"fstyp /dev/dsk/{STICK}p1", 0, "pcfs\n"),
    Row("prtconf -pv", 0, "mpt_sas, instance #0"),
    Row("dladm show-linkprop -c -o possible -p mtu igc0", 0, "1500-9216\n"),
    Row("dladm show-linkprop -c -o possible -p mtu igc9", 1, "invalid link name"),
    Row("dladm show-phys -p -o link", 0, "igc0\n"),
    Row("dhcpinfo -i igc0 DNSserv", 0, "192.168.1.1 9.9.9.9\n"),
    Row("dhcpinfo -i igc9 DNSserv", 2),
    Row("ipadm create-if -t igc0"),
    Row("ipadm create-addr -t -T dhcp -w 20 igc0/chk", 0),
    Row("ipadm create-addr -t -T dhcp -w 20 igc0/again", 1, "DHCP timed out"),
    Row("ipadm show-addr -p -o addrobj,type,addr", 0, "igc0/chk:dhcp:192.168.1.77/24\n"),
    Row("ipadm show-addr -p -o addrobj,type,addr igc0/chk", 0, "igc0/chk:dhcp:192.168.1.77/24"),
    Row("ipadm delete-addr -r igc0/chk"),
    Row("ping 192.168.1.1 2", 0, "is alive"),
    Row("ping 192.168.1.2 2", 1, "no answer from 192.168.1.2"),
    Row("dladm create-vnic -t -l igc0 setupchk0"),
    Row("dladm delete-vnic -t setupchk0"),
    Row("reboot"),
]

POOLS = [
    Row("zpool import", 0, "\tzones       ONLINE\n\t  c1t0d0  ONLINE"),
    Row("zfs create -o mountpoint=legacy zones/usbkey"),
    Row("mount -F zfs zones/usbkey /usbkey"),
    Row("mount -F zfs zones/usbkey /mnt", 1, "already mounted"),
    Row("/bin/sh -c 'echo node > /usbkey/config'"),
    Row("cp -rp /etc/hosts /usbkey/hosts"),
    Row("umount /usbkey"),
    Row("test ! -e /usbkey/config"),
    Row("mount -F zfs zones/usbkey /usbkey"),
    Row("cat /usbkey/config", 0, "node\n"),
    Row("mount -F zfs zones/nothing /mnt", 1, "dataset does not exist"),
    Row("mkdir -p /var/seed/run/x /var/seed/a/run/y /mnt/seed"),
    Row(shlex.join(["bash", "-c", SEED, "seed", "/var/seed", "/mnt/seed"])),
    Row("test -d /mnt/seed/run -a ! -e /mnt/seed/run/x -a -d /mnt/seed/a/run/y"),
    Row(shlex.join(["bash", "-c", ". /lib/kvq/usb-key.sh && mount_usb_key /mnt/usbkey"])),
    Row("cat /etc/mnttab", 0, f"/dev/dsk/{STICK}p1\t/mnt/usbkey\tpcfs\trw"),
]


def test_boot_parameters_dumps_disk_lists_and_the_restart(standin_host):
    host = standin_host
    host.add_disk("c1t0d0")
    host.add_disk(STICK, removable=True, fstyp={"p1": "pcfs"})
    with host.edit() as state:
        state["bootparams"] = {"console": "ttya", "corvel_installer": "1"}
        state["dump_estimate_mib"] = 3072
        state["reboot_returns"] = True
        state["prtconf"] = "mpt_sas, instance #0\n"
        state["phys"] = [
            {"link": "igc0", "mtu_possible": "1500-9216", "dhcp_dns": ["192.168.1.1", "9.9.9.9"]}
        ]
        state["dhcp_offers"] = ["192.168.1.77/24"]
        state["answering"] = ["192.168.1.1"]
    host.run("zpool create -f zones c1t0d0").ok()
    host.run("zfs create -V 1024m zones/dump").ok()
    check(host, BOOT)
    assert host.state()["rebooted"] == 1
    assert host.state()["dump_device"] == "/dev/zvol/dsk/zones/dump"


def test_a_restart_ends_the_program_that_asked_for_it(standin_host):
    run = standin_host.run(["bash", "-c", "/usr/sbin/reboot; echo still here"])
    assert run.code == -9 or run.code == 137, run
    assert "still here" not in run.out


def test_a_restart_held_back_ends_the_program_once_its_file_exists(standin_host):
    with standin_host.edit() as state:
        state["reboot_waits_for"] = "/tmp/down"
    asked = standin_host.spawn(["bash", "-c", "echo asked; /usr/sbin/reboot; echo still here"])
    while standin_host.state().get("rebooted") != 1:
        time.sleep(0.01)
    assert standin_host.run(f"kill -0 {asked.pid}").code == 0, "the restart is held back"
    standin_host.run("touch /tmp/down").ok()
    ended = asked.wait()
    assert ended.code in (-9, 137) and ended.out == "asked\n", ended


def test_exported_pools_legacy_mounts_and_the_stick(standin_host):
    host = standin_host
    host.add_disk("c1t0d0")
    host.add_disk(STICK, removable=True, fstyp={"p1": "pcfs"})
    host.path(f"/.corvel-fake/esp/{STICK}").mkdir(parents=True)
    assert host.run("zpool import").code == 1
    with host.edit() as state:
        state["exported"] = {"zones": {"id": "1234", "vdevs": ["c1t0d0"]}}
    with host.edit() as state:
        state["pools"]["zones"] = {"vdevs": ["c1t0d0"], "spares": [], "props": {}}
        state["datasets"]["zones"] = {"type": "filesystem", "props": {}, "mounted": True}
    check(host, POOLS)


CONSOLE_ZONE = "7c2f6f4e-0000-4000-8000-00000000c0de"
CONSOLE = [
    Row("quarn lookup -1 alias=corvel-corveld1", 0, f"{CONSOLE_ZONE}\n"),
    Row("quarn lookup -1 alias=corvel-corveld", 1, "found 0 results"),
    Row(f"quarn get {CONSOLE_ZONE}", 0, '"corvel:admin_public_url": "https://console.example"'),
    Row("quarn get 00000000-0000-4000-8000-000000000000", 1, "No such zone"),
]


def test_the_console_zone_as_the_installer_looks_it_up(standin_host):
    with standin_host.edit() as state:
        state["quarn"] = {CONSOLE_ZONE: {
            "alias": "corvel-corveld1",
            "customer_metadata": {"corvel:admin_public_url": "https://console.example"},
            "nics": [{"ip": "10.99.99.10", "primary": True}],
        }}
    check(standin_host, CONSOLE)
