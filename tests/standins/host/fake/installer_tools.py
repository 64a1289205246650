"""What the installer asks of the host beyond pools and links: the boot parameters, the crash dump
device, the disk lists of the media wait, and the restart.

The boot parameters are the state's `bootparams`, one "key=value" a line. `reboot` records the
restart in `rebooted` and then ends the program that asked for it, as a machine going down would;
with `reboot_returns` set it only records it. With `reboot_waits_for` naming a file, the program
runs on until that file exists, as it would while a machine takes its time to go down."""


from registry import form, tool

tool("bootparams", "/usr/bin/bootparams")
tool("dumpadm", "/usr/sbin/dumpadm")
tool("disklist", "/usr/bin/disklist")
tool("reboot", "/usr/sbin/reboot")


@form("bootparams", "")
def bootparams(call, m):
    for key, value in call.state.get("bootparams", {}).items():
        call.say(f"{key}={value}")


@form("dumpadm", "-e")
def dump_estimate(call, m):
    mib = call.state.get("dump_estimate_mib", 2048)
    call.say(f"Estimated dump size: {mib}M")


@form("dumpadm", "-d {device}")
def dump_device(call, m):
    device = m.one("device")
    name = device.removeprefix("/dev/zvol/dsk/")
    if name == device or name not in call.state["datasets"]:
        return call.complain(f"dumpadm: cannot use {device} as dump device: No such file or directory")
    call.state["dump_device"] = device
    call.say(f"      Dump content: kernel pages\n       Dump device: {device} (dedicated)")


@form("disklist", "-a|-r")
def disklist(call, m):
    disks = call.state["disks"]
    removable = m.has("-r")
    names = [name for name, disk in sorted(disks.items()) if not removable or disk.get("removable")]
    call.say(" ".join(names))


@form("reboot", "")
def reboot(call, m):
    call.state["rebooted"] = call.state.get("rebooted", 0) + 1
    call.ends_caller = not call.state.get("reboot_returns")
    call.ends_caller_after = call.state.get("reboot_waits_for")
