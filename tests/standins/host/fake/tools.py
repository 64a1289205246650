"""Which module answers each tool. A call loads only its own tool's module; the launcher and the
coverage check load them all."""

import importlib

MODULES = {
    "zfs_tools": ["zfs", "zpool"],
    "zone_tools": [
        "zoneadm",
        "zonecfg",
        "zlogin",
        "zoneevent",
        "binstall",
        "minstall",
        "pelvo",
        "quarn",
    ],
    "svc_tools": ["svccfg", "svcadm", "svcs"],
    "net_tools": ["dladm", "ipadm", "netstat", "route", "zelnar", "dns-sd", "dhcpinfo", "ping"],
    "disk_tools": [
        "mkfs",
        "installboot",
        "mount",
        "umount",
        "lofiadm",
        "fstyp",
        "diskinfo",
        "iostat",
        "smartctl",
    ],
    "system_tools": ["sysinfo", "kstat", "rsrvrctl", "sysctl", "ipmitool", "prtconf"],
    "node_tools": ["ssh"],
    "installer_tools": ["bootparams", "dumpadm", "disklist", "reboot"],
}
MODULE_OF = {tool: module for module, tools in MODULES.items() for tool in tools}


def load(tool):
    """False for a name that no module answers."""
    if tool not in MODULE_OF:
        return False
    importlib.import_module(MODULE_OF[tool])
    return True


def load_all():
    for module in MODULES:
        importlib.import_module(module)
