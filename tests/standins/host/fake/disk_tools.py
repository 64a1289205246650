"""Disks, boot blocks, pcfs and lofi: mkfs, installboot, mount, umount, lofiadm, fstyp, diskinfo,
iostat and smartctl.

A disk's EFI system partition is a folder of the fake's, which `mount` binds in place. A pcfs on
a lofi device is a real FAT image, made by mkfs.fat and read and written back with mtools."""

import json
import os
import re
import shutil
import subprocess
from pathlib import Path

from registry import form, tool
from state import FAKE_DIR

tool("mkfs", "/usr/sbin/mkfs")
tool("installboot", "/usr/sbin/installboot")
tool("mount", "/usr/sbin/mount")
tool("umount", "/usr/sbin/umount")
tool("lofiadm", "/usr/sbin/lofiadm")
tool("fstyp", "/usr/sbin/fstyp")
tool("diskinfo", "/usr/bin/diskinfo")
tool("iostat", "/usr/bin/iostat")
tool("smartctl", "/usr/sbin/smartctl")

REAL_MOUNT = "/usr/bin/mount"
REAL_UMOUNT = "/usr/bin/umount"


def disk_of(device):
    """The disk and the slice or partition of a device path: /dev/rdsk/c1t0d0s0 is (c1t0d0, s0)."""
    found = re.fullmatch(r"/dev/r?dsk/(.+?)([sp]\d+)?", device)
    return (found.group(1), found.group(2) or "") if found else (None, None)


def esp_folder(disk):
    return FAKE_DIR / "esp" / disk


def lofi_number(device):
    found = re.fullmatch(r"/dev/r?lofi/(\d+)", device)
    return found.group(1) if found else None


def run(argv, **options):
    return subprocess.run(argv, capture_output=True, text=True, **options)


@form("mkfs", "-F pcfs -o fat=32 {device}")
def mkfs_esp(call, m):
    disk, part = disk_of(m.one("device"))
    if disk not in call.state["disks"] or not m.one("device").startswith("/dev/rdsk/"):
        return call.complain(f"mkfs: {m.one('device')}: No such device or address")
    folder = esp_folder(disk)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    call.state["disks"][disk].setdefault("fstyp", {})[part] = "pcfs"
    call.say(f"Construct a new FAT file system on {m.one('device')}: (y/n)? ")


@form("mkfs", "-F pcfs -o b=CIDATA,nofdisk,fat=16,size=32768 {device}")
def mkfs_seed(call, m):
    number = lofi_number(m.one("device"))
    lofi = call.state["lofi"].get(number or "")
    if lofi is None or not m.one("device").startswith("/dev/rlofi/"):
        return call.complain(f"mkfs: {m.one('device')}: No such device or address")
    if call.stdin != b"y\n":
        return call.complain("mkfs: not confirmed")
    made = run(
        ["/usr/sbin/mkfs.fat", "-F", "16", "-n", "CIDATA", "-C", lofi["path"] + ".new", "16384"]
    )
    if made.returncode:
        return call.complain(f"mkfs: {made.stderr.strip()}")
    with open(lofi["path"] + ".new", "rb") as image, open(lofi["path"], "r+b") as backing:
        backing.seek(0)
        backing.write(image.read())
    os.unlink(lofi["path"] + ".new")
    call.write(f"Construct a new FAT file system on {m.one('device')}: (y/n)? ")


@form("installboot", "-F -m -b {dir} {pmbr} {loader} {device}")
def installboot(call, m):
    disk, part = disk_of(m.one("device"))
    if disk not in call.state["disks"] or not m.one("device").startswith("/dev/rdsk/"):
        return call.complain(f"installboot: {m.one('device')}: No such device or address")
    for path in (m.one("dir"), m.one("pmbr"), m.one("loader")):
        if not os.path.exists(path):
            return call.complain(f"installboot: {path}: No such file or directory")
    call.state["disks"][disk]["boot"] = {
        "pmbr": m.one("pmbr"),
        "loader": m.one("loader"),
        "slice": part,
    }
    # The UEFI loader of the boot folder goes into a formatted ESP (slice 0).
    uefi, esp = Path(m.one("dir")) / "loader64.efi", esp_folder(disk)
    if uefi.is_file() and esp.is_dir():
        (esp / "EFI" / "BOOT").mkdir(parents=True, exist_ok=True)
        shutil.copyfile(uefi, esp / "EFI" / "BOOT" / "BOOTX64.EFI")
    call.say("Updating master boot sector destroys existing boot managers (if any).")
    call.say(f"bootblock written for {m.one('device')}, 280 sectors starting at 1024 (abs 1024)")


@form("mount", "-F pcfs -o ro|rw {device} {dir}")
def mount_pcfs(call, m):
    device, where, mode = m.one("device"), m.one("dir"), m.one("ro|rw")
    if not os.path.isdir(where):
        return call.complain(f"mount: Mount point {where} does not exist.")
    if where in call.state["mounts"]:
        return call.complain(f"mount: {device} is already mounted or {where} is busy")
    number = lofi_number(device)
    if number is not None:
        lofi = call.state["lofi"].get(number)
        if lofi is None:
            return call.complain(f"mount: {device}: No such device")
        if run(["/usr/bin/minfo", "-i", lofi["path"], "::"]).returncode:
            return call.complain(f"mount: {device}: not a pcfs file system")
        if run(["/usr/bin/mdir", "-b", "-i", lofi["path"], "::"]).stdout.strip():
            copied = run(["/usr/bin/mcopy", "-s", "-n", "-i", lofi["path"], "::*", where])
            if copied.returncode:
                return call.complain(f"mount: {device}: {copied.stderr.strip()}")
        call.state["mounts"][where] = {"device": device, "mode": mode, "image": lofi["path"]}
        write_mnttab(call.state["mounts"])
        return 0
    disk, _ = disk_of(device)
    if disk not in call.state["disks"] or not esp_folder(disk).is_dir():
        return call.complain(f"mount: {device}: No such device or not a pcfs file system")
    options = "bind,ro" if mode == "ro" else "bind"
    bound = run([REAL_MOUNT, "--bind", str(esp_folder(disk)), where])
    if bound.returncode == 0 and mode == "ro":
        bound = run([REAL_MOUNT, "-o", "remount,bind,ro", where])
    if bound.returncode:
        return call.complain(f"mount: {bound.stderr.strip()} ({options})")
    call.state["mounts"][where] = {"device": device, "mode": mode}
    write_mnttab(call.state["mounts"])


def write_mnttab(mounts):
    """/etc/mnttab as the platform keeps it: device, mount point, type, options, time."""
    lines = []
    for where, mount in mounts.items():
        if "dataset" in mount:
            lines.append(f"{mount['dataset']}\t{where}\tzfs\trw\t0\n")
        else:
            lines.append(f"{mount['device']}\t{where}\tpcfs\t{mount['mode']}\t0\n")
    Path("/etc/mnttab").write_text("".join(lines))


def legacy_folder(dataset):
    """Where a dataset with a legacy mountpoint keeps its files while it is not mounted."""
    return FAKE_DIR / "legacy" / dataset.replace("/", "%")


@form("mount", "-F zfs {dataset} {dir}")
def mount_zfs(call, m):
    dataset, where = m.one("dataset"), m.one("dir")
    found = call.state["datasets"].get(dataset)
    if found is None or found["type"] != "filesystem":
        return call.complain(f"cannot open '{dataset}': dataset does not exist")
    if found["props"].get("mountpoint") != "legacy":
        return call.complain(f"filesystem '{dataset}' cannot be mounted using 'mount'")
    if not os.path.isdir(where):
        return call.complain(f"mount: Mount point {where} does not exist.")
    if where in call.state["mounts"] or any(
        mount.get("dataset") == dataset for mount in call.state["mounts"].values()
    ):
        return call.complain(f"mount: {dataset} is already mounted or {where} is busy")
    folder = legacy_folder(dataset)
    folder.mkdir(parents=True, exist_ok=True)
    bound = run([REAL_MOUNT, "--bind", str(folder), where])
    if bound.returncode:
        return call.complain(f"mount: {bound.stderr.strip()}")
    call.state["mounts"][where] = {"dataset": dataset}
    write_mnttab(call.state["mounts"])


@form("umount", "{dir}")
def umount(call, m):
    where = m.one("dir")
    mounted = call.state["mounts"].pop(where, None)
    if mounted is None:
        return call.complain(f"umount: warning: {where} not in mnttab\numount: {where} not mounted")
    write_mnttab(call.state["mounts"])
    if "image" in mounted:
        if mounted["mode"] == "rw":
            run(["/usr/bin/mdel", "-i", mounted["image"], "::*"])
            entries = [str(p) for p in Path(where).iterdir()]
            if entries:
                copied = run(["/usr/bin/mcopy", "-s", "-o", "-i", mounted["image"], *entries, "::"])
                if copied.returncode:
                    return call.complain(f"umount: {where}: {copied.stderr.strip()}")
        for entry in Path(where).iterdir():
            shutil.rmtree(entry) if entry.is_dir() and not entry.is_symlink() else entry.unlink()
        return 0
    unbound = run([REAL_UMOUNT, where])
    if unbound.returncode:
        call.state["mounts"][where] = mounted
        write_mnttab(call.state["mounts"])
        return call.complain(f"umount: {where} busy")


@form("lofiadm", "-a {path}")
def lofi_add(call, m):
    path = os.path.abspath(m.one("path"))
    if not os.path.isfile(path):
        return call.complain(f"lofiadm: open: {path}: No such file or directory")
    lofi = call.state["lofi"]
    if any(entry["path"] == path for entry in lofi.values()):
        return call.complain(f"lofiadm: could not map file {path}: Device busy")
    number = str(next(n for n in range(1, 1 << 16) if str(n) not in lofi))
    lofi[number] = {"path": path}
    for folder in ("/dev/lofi", "/dev/rlofi"):
        os.makedirs(folder, exist_ok=True)
        os.symlink(path, f"{folder}/{number}")
    call.say(f"/dev/lofi/{number}")


@form("lofiadm", "{path}")
def lofi_show(call, m):
    """The device that maps a file."""
    path = os.path.abspath(m.one("path"))
    for number, entry in call.state["lofi"].items():
        if entry["path"] == path:
            return call.say(f"/dev/lofi/{number}")
    return call.complain(f"lofiadm: {m.one('path')}: No such device or address")


@form("lofiadm", "-d {device}")
def lofi_delete(call, m):
    number = lofi_number(m.one("device"))
    if number not in call.state["lofi"]:
        return call.complain(f"lofiadm: {m.one('device')}: No such device or address")
    if any(
        mount.get("device", "").endswith(f"/{number}") for mount in call.state["mounts"].values()
    ):
        return call.complain(f"lofiadm: could not unmap device {m.one('device')}: Device busy")
    del call.state["lofi"][number]
    for folder in ("/dev/lofi", "/dev/rlofi"):
        Path(f"{folder}/{number}").unlink(missing_ok=True)


@form("fstyp", "-v {device}", "{device}")
def fstyp(call, m):
    disk, part = disk_of(m.one("device"))
    if disk not in call.state["disks"] or not m.one("device").startswith("/dev/dsk/"):
        return call.complain(f"fstyp: cannot open <{m.one('device')}>")
    kind = call.state["disks"][disk].get("fstyp", {}).get(part)
    if kind is None:
        return call.complain("unknown_fstyp (no matches)")
    call.say(kind)
    if kind == "pcfs" and m.has("-v"):
        label = call.state["disks"][disk].get("label", "NO NAME")
        call.say(f"Volume Label: {label}")
        call.say("Bytes Per Sector  512")
        call.say("Sectors Per Cluster  8")
    elif kind == "zfs":
        pool = call.state["disks"][disk].get("pool", "")
        call.say(f"name: '{pool}'")


def disks(call):
    return sorted(call.state["disks"].items())


@form("diskinfo", "")
def diskinfo(call, m):
    call.say("TYPE    DISK                    VID      PID              SIZE          RMV SSD")
    for name, d in disks(call):
        size = f"{d.get('size', 0) / (1 << 30):.2f} GiB"
        call.say(
            f"{d.get('bus', 'SCSI'):<7} {name:<23} {d.get('vendor', 'ATA'):<8} "
            f"{d.get('product', 'DISK'):<16} {size:>13} {'yes' if d.get('removable') else 'no':<3} "
            f"{'yes' if d.get('ssd') else 'no'}"
        )


@form("diskinfo", "-Hp")
def diskinfo_parsable(call, m):
    for name, d in disks(call):
        call.say(
            "\t".join(
                [
                    d.get("bus", "SCSI"),
                    name,
                    d.get("vendor", "ATA"),
                    d.get("product", "DISK"),
                    str(d.get("size", 0)),
                    "yes" if d.get("removable") else "no",
                    "yes" if d.get("ssd") else "no",
                ]
            )
        )


@form("diskinfo", "-HpP")
def diskinfo_physical(call, m):
    for name, d in disks(call):
        call.say(
            "\t".join(
                [
                    name,
                    d.get("vendor", "ATA"),
                    d.get("product", "DISK"),
                    d.get("serial", "-"),
                    "no",
                    "no",
                    d.get("location", "-"),
                ]
            )
        )


@form("iostat", "-En")
def iostat_errors(call, m):
    for name, d in disks(call):
        e = d.get("errors", {})
        call.say(
            f"{name:<16} Soft Errors: {e.get('soft', 0)} Hard Errors: {e.get('hard', 0)} "
            f"Transport Errors: {e.get('transport', 0)}"
        )
        call.say(
            f"Vendor: {d.get('vendor', 'ATA'):<8} Product: {d.get('product', 'DISK'):<16} "
            f"Revision: {d.get('revision', '1.0')} Serial No: {d.get('serial', '')}"
        )
        size = d.get("size", 0)
        call.say(f"Size: {size / 1e9:.2f}GB <{size} bytes>")
        call.say(
            f"Media Error: {e.get('media', 0)} Device Not Ready: 0 No Device: 0 Recoverable: 0"
        )
        call.say(f"Illegal Request: 0 Predictive Failure Analysis: {e.get('predictive', 0)}")


@form("iostat", "-xn 1 2")
def iostat_extended(call, m):
    for sample in range(2):
        call.say("                    extended device statistics")
        call.say("    r/s    w/s   kr/s   kw/s wait actv wsvc_t asvc_t  %w  %b device")
        for name, d in disks(call):
            s = d.get("iostat", {}) if sample else {}
            call.say(
                f"{s.get('r', 0.0):7.1f}{s.get('w', 0.0):7.1f}{s.get('kr', 0.0):7.1f}"
                f"{s.get('kw', 0.0):7.1f}{s.get('wait', 0.0):5.1f}{s.get('actv', 0.0):5.1f}"
                f"{s.get('wsvc', 0.0):7.1f}{s.get('asvc', 0.0):7.1f}{s.get('pw', 0):4d}"
                f"{s.get('pb', 0):4d} {name}"
            )


@form("smartctl", "-d sat|nvme -j -a {device}")
def smartctl(call, m):
    disk, _ = disk_of(m.one("device"))
    d = call.state["disks"].get(disk)
    if d is None or not m.one("device").startswith("/dev/rdsk/"):
        call.say(
            json.dumps(
                {
                    "smartctl": {
                        "exit_status": 2,
                        "messages": [
                            {
                                "string": f"{m.one('device')}: Unable to detect device type",
                                "severity": "error",
                            }
                        ],
                    }
                }
            )
        )
        return 2
    report = {
        "smartctl": {"exit_status": 0},
        "device": {
            "name": m.one("device"),
            "type": m.one("sat|nvme"),
            "protocol": "NVMe" if m.one("sat|nvme") == "nvme" else "ATA",
        },
        "model_name": d.get("product", "DISK"),
        "serial_number": d.get("serial", ""),
        "smart_status": {"passed": True},
        "temperature": {"current": 35},
        "power_on_time": {"hours": 1000},
        **d.get("smart", {}),
    }
    call.say(json.dumps(report, indent=2))
