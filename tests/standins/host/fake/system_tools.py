"""sysinfo, kstat, rsrvrctl, sysctl and ipmitool, which report what the state's test put there.

ipmitool answers from the state's `bmc.outputs`, or, when `bmc.forward` names a simulator, is
Debian's own over LAN to it."""

import json
import os

import state

from registry import form, tool

tool("sysinfo", "/usr/bin/sysinfo")
tool("kstat", "/usr/bin/kstat")
tool("rsrvrctl", "/usr/lib/rsrvrctl")
tool("sysctl", "/usr/sbin/sysctl")
tool("ipmitool", "/usr/sbin/ipmitool")
tool("prtconf", "/usr/sbin/prtconf")

SYSINFO = {
    "UUID": "44454c4c-5000-1034-8053-b5c04f4d3232",
    "Hostname": "standin",
    "Live Image": "20260101T000000Z",
    "KVQ Version": "1",
    "System Type": "SunOS",
    "Boot Time": "1767225600",
    "Manufacturer": "Corvel",
    "Product": "Stand-in",
    "Serial Number": "STANDIN1",
    "CPU Type": "Stand-in CPU",
    "CPU Socket Count": 1,
    "CPU Core Count": 8,
    "CPU Online Count": 8,
    "MiB of Memory": 16384,
    "Zpool": "zones",
    "Zpool Encrypted": False,
    "Zpool Size in GiB": 1024,
    "Zpool Creation": 1767225600,
    "Network Interfaces": {},
    "Boot Parameters": {},
}

# The FreeBSD names that the memory probe asks for, in its order, and a few more.
SYSCTL = {
    "hw.pagesize": "4096",
    "vm.stats.vm.v_free_count": "2097152",
    "vm.stats.vm.v_inactive_count": "262144",
    "hw.physmem": "17179869184",
    "kstat.zfs.misc.arcstats.size": "1073741824",
    "hw.ncpu": "8",
    "kern.hostname": "standin",
}

KSTAT = {
    "unix:0:system_pages:availrmem": "2097152",
    "unix:0:system_pages:pagestotal": "4194304",
    "zfs:0:arcstats:size": "1073741824",
}


@form("sysinfo", "")
def sysinfo(call, m):
    call.say(json.dumps({**SYSINFO, **call.state["sysinfo"]}, indent=2))


@form("prtconf", "-m")
def prtconf_memory(call, m):
    """The memory in MiB, as sysinfo reports it."""
    call.say(str({**SYSINFO, **call.state["sysinfo"]}["MiB of Memory"]))


@form("prtconf", "-pv")
def prtconf_properties(call, m):
    """The device tree's properties: the state's `prtconf` text."""
    call.write(call.state.get("prtconf", ""))


@form("kstat", "-p {name...}")
def kstat(call, m):
    values = {**KSTAT, **call.state["kstat"]}
    found = False
    for name in m.all("name"):
        for key in sorted(values):
            if key == name or key.startswith(name + ":"):
                call.say(f"{key}\t{values[key]}")
                found = True
    return 0 if found else 1


@form("rsrvrctl", "-q")
def rsrvrctl(call, m):
    r = {"free": 0, "allocated": 0, "transient": 0, "limit": 0, **call.state["reservoir"]}
    labels = {
        "free": "Free MiB:",
        "allocated": "Allocated MiB:",
        "transient": "Transient Allocated MiB:",
        "limit": "Size limit MiB:",
    }
    for key, label in labels.items():
        call.say(f"{label}\t{r[key]}")


@form("sysctl", "-n {name...}")
def sysctl(call, m):
    values = {**SYSCTL, **call.state["sysctl"]}
    for name in m.all("name"):
        if name not in values:
            return call.complain(f"sysctl: unknown oid '{name}'")
        call.say(values[name])


IPMI_SUBCOMMANDS = [
    "mc info",
    "sensor list",
    "sdr elist compact",
    "sel info",
    "sel elist",
    "chassis status",
    "mc watchdog get",
    "lan print 1",
    "delloem lan get",
    "user summary 1",
    "user list 1",
    "sol info 1",
    "mc selftest",
    "fru print",
    "delloem mac list",
    "dcmi power reading",
    "delloem powermonitor",
    "delloem powermonitor powerconsumptionhistory",
    "mc getsysinfo system_fw_version",
    "sdr info",
]


def ipmitool(call, m):
    with state.locked() as st:
        bmc = st["bmc"]
    words = " ".join(call.argv)
    forward = bmc.get("forward")
    if forward:
        os.execv(
            "/usr/bin/ipmitool",
            [
                "ipmitool",
                "-I",
                "lanplus",
                "-C",
                "3",
                "-H",
                forward.get("host", "127.0.0.1"),
                "-p",
                str(forward.get("port", 623)),
                "-U",
                forward.get("user", "admin"),
                "-P",
                forward.get("password", "admin"),
                *call.argv,
            ],
        )
    answer = bmc.get("outputs", {}).get(words)
    if answer is None:
        return call.complain(
            "Could not open device at /dev/ipmi0 or /dev/ipmi/0 or /dev/ipmidev/0: "
            "No such file or directory"
        )
    if isinstance(answer, dict):
        call.write(answer.get("stdout", ""))
        if answer.get("stderr"):
            call.err.append(answer["stderr"])
        return answer.get("code", 0)
    call.write(answer)


for subcommand in IPMI_SUBCOMMANDS:
    # Unlocked: the forwarded tool replaces this process, lock and all.
    form("ipmitool", subcommand, unlocked=True)(ipmitool)
