"""The installer's storage phase, run for both examples inside the stand-in host by a test program
(`storage-phase`): the tools it runs, in order; what it leaves on the new pool; its refusals before
any disk is written; and a start from the media after the phase was killed at one of its steps."""

import json
import re
import subprocess

import pytest

from harness.program import BIN

EXAMPLES = BIN.parents[2] / "examples"
STICK = "c9t0d0"
STAMP = "20260629T133041Z"
ROOT_HASH = "$6$saltsalt$" + "x" * 86
LOADER_CONF = 'headnode="true"\nvesprix="true"\ncorvel_installer="true"\nconsole="ttya"\n'
SHADOW = "daemon:NP:6445::::::\nroot:$6$old$hash:19000:0:99999:7:::\n"
STATE = "/var/tmp/setupd"


def machine(host, example, answers=None):
    """The example's machine as the install media leaves it: its disks, the stick it booted from
    (holding the platform), the running system's files and the installer's state."""
    facts = json.loads((EXAMPLES / example / "facts.json").read_text())
    for disk in facts["disks"]:
        host.add_disk(disk["device"], size=disk["size_bytes"])
    host.add_disk(STICK, removable=True, fstyp={"p1": "pcfs"})
    esp = host.path(f"/.corvel-fake/esp/{STICK}")
    for name, text in [
        (".vykliveusb", ""),
        ("etc/version/boot", STAMP + "\n"),
        ("platform/etc/version/platform", STAMP + "\n"),
        ("platform/i86pc/kernel/amd64/unix", "kernel"),
        ("boot/loader.conf", LOADER_CONF),
        ("boot/loader64.efi", "efi loader"),
        ("boot/pmbr", "pmbr"),
        ("boot/gptzfsboot", "gptzfsboot"),
    ]:
        (esp / name).parent.mkdir(parents=True, exist_ok=True)
        (esp / name).write_text(text)
    subprocess.run(["chown", "-R", "65534:65534", str(esp.parent)], check=False)
    folders = ["/root/media", "/etc/ssh", "/etc/zones", "/var/run/x", "/var/log/run", STATE]
    host.run(["mkdir", "-p", *folders]).ok()
    answers = answers or json.loads((EXAMPLES / example / "answers.json").read_text())
    for path, text in [
        ("/root/media/answers.json", json.dumps(answers)),
        ("/root/media/facts.json", (EXAMPLES / example / "facts.json").read_text()),
        ("/etc/shadow", SHADOW),
        ("/etc/ssh/sshd_config", "PermitRootLogin yes\n"),
        ("/etc/zones/index", "global:installed:/\n"),
        ("/var/run/x/pid", "1\n"),
        ("/var/log/run/kept", "kept\n"),
        (f"{STATE}/answers.json", "{}"),
        ("/root/corveladm", "#!/bin/sh\n"),
    ]:
        host.write(path, text)
    return host


def storage_phase(host, *extra, password=None):
    secret = ["--root-password", password] if password else ["--root-hash", ROOT_HASH]
    return host.run(
        [
            str(BIN / "storage-phase"),
            *("--answers", "/root/media/answers.json", "--facts", "/root/media/facts.json"),
            *("--state-dir", STATE, *secret),
            *("--executable", str(BIN / "corvel-setupd"), "--corveladm", "/root/corveladm"),
            *extra,
        ]
    )


def commands(host):
    """The fake tools' log, one command line a call, with the names of temporary folders fixed."""
    lines = []
    for line in host.path("/.corvel-fake/calls.jsonl").read_text().splitlines():
        call = json.loads(line)
        lines.append(re.sub(r"/tmp/corvel-(?!setupd)\w{6}\b", "/tmp/corvel-T", " ".join([call["tool"], *call["argv"]])))
    return lines


def restarted(run):
    """The phase ended as the restart ends a program: killed."""
    return run.code in (-9, 137)


VOLUME = "-o logbias=throughput -o sync=always -o primarycache=metadata -o secondarycache=none"


def datasets(swap_mib):
    lines = []
    for name, create in [
        ("dump", f"-V 4096m -b 4096 -o checksum=noparity {VOLUME}"),
        ("config", "-o mountpoint=legacy"),
        ("usbkey", "-o mountpoint=legacy"),
        ("cores", "-o compression=gzip -o mountpoint=none"),
        ("cores/global", "-o quota=10g -o mountpoint=/zones/global/cores"),
        ("opt", "-o mountpoint=legacy"),
        ("var", "-o mountpoint=legacy"),
        ("swap", f"-V {swap_mib}m -b 4096 {VOLUME}"),
    ]:
        lines += [f"zfs list -H -o name zones/{name}", f"zfs create {create} zones/{name}"]
    return lines


def bootable(pool, disks):
    lines = [
        f"zfs list -H -o name {pool}/boot",
        f"zfs create -o encryption=off {pool}/boot",
        f"zpool list -H -o bootfs {pool}",
        f"zpool set bootfs={pool}/boot {pool}",
        f"zpool list -H -o bootfs {pool}",
        f"zpool list -H -o bootsize {pool}",
    ]
    for disk in disks:
        lines += [
            f"mkfs -F pcfs -o fat=32 /dev/rdsk/{disk}s0",
            f"installboot -F -m -b /{pool}/boot/boot/ /{pool}/boot/boot/pmbr "
            f"/{pool}/boot/boot/gptzfsboot /dev/rdsk/{disk}s1",
        ]
    for disk in disks:
        lines += [f"mount -F pcfs -o ro /dev/dsk/{disk}s0 /tmp/corvel-T", "umount /tmp/corvel-T"]
    return lines + [f"zpool list -H -o bootfs {pool}"]


def stick_mounted(facts_disks):
    return ["disklist -r", *[f"fstyp /dev/dsk/{disk}p1" for disk in facts_disks + [STICK]],
            f"mount -F pcfs -o rw /dev/dsk/{STICK}p1 /mnt/usbkey"]


CHECKS = ["bootparams", "zpool list -H -o name", "zpool import", "dumpadm -e"]
NODE_CONFIG = [
    "dumpadm -d /dev/zvol/dsk/zones/dump",
    "mount -F zfs zones/config /tmp/corvel-setupd/seed-config",
    "umount /tmp/corvel-setupd/seed-config",
    "mount -F zfs zones/var /tmp/corvel-setupd/seed-var",
    "umount /tmp/corvel-setupd/seed-var",
    "mount -F zfs zones/usbkey /usbkey",
]
CLOSING = ["umount /mnt/usbkey",
           *["mount -F zfs zones/opt /tmp/corvel-setupd/opt", "umount /tmp/corvel-setupd/opt"] * 3,
           "reboot"]

EXPECTED = {
    "single-node": [
        *CHECKS,
        "zpool list -H -o name zones",
        "zpool create -f -B -O atime=off zones mirror c1t1d0 c2t1d0",
        *datasets(65536),
        *NODE_CONFIG,
        *stick_mounted(["c1t1d0", "c2t1d0", "c3t0d0"]),
        *bootable("zones", ["c1t1d0", "c2t1d0"]),
        *CLOSING,
    ],
    "multi-node": [
        *CHECKS,
        "zpool list -H -o name bpool",
        "zpool create -f -B bpool mirror c1t0d0 c1t1d0",
        "zpool list -H -o name zones",
        "zpool create -f -O atime=off zones raidz2 c2t1d0 c3t1d0 c4t1d0 c5t1d0 c6t1d0 c7t1d0 "
        "spare c8t1d0",
        *datasets(524288),
        *NODE_CONFIG,
        *stick_mounted([f"c{n}t{t}d0" for n, t in [(1, 0), (1, 1), (2, 1), (3, 1), (4, 1), (5, 1),
                                                   (6, 1), (7, 1), (8, 1)]]),
        *bootable("bpool", ["c1t0d0", "c1t1d0"]),
        *CLOSING,
    ],
}


@pytest.mark.parametrize("example", ["single-node", "multi-node"])
def test_the_phase_runs_its_tools_in_order_and_restarts(standin_host, example):
    host = machine(standin_host, example)
    run = storage_phase(host)
    assert restarted(run), run
    assert commands(host) == EXPECTED[example]
    assert host.state()["rebooted"] == 1
    log = host.path(f"{STATE}/apply.log").read_text()
    assert log.rstrip().endswith(
        "Storage is ready. Copying the installer to /opt/corvel-setup on the new pool and "
        "restarting; installation continues after the restart."
    )
    pool = "zones" if example == "single-node" else "bpool"
    assert f" The machine will boot from its disks after the restart.\n" in log
    assert f" {pool} boots platform {STAMP} from /{pool}/boot.\n" in log


def test_what_the_phase_leaves_on_the_new_pool(standin_host):
    host = machine(standin_host, "single-node")
    assert restarted(storage_phase(host, "--channel", "edge; reboot", password="correct horse"))

    # The node configuration is a file that bash sources with every name set.
    sourced = host.run(["bash", "-uc", ". /usbkey/config && echo $hostname $admin_nic $dns_resolvers"])
    assert sourced.ok().out == "box 02:00:5e:00:53:01 192.168.1.1,8.8.4.4\n"
    entry = next(line for line in host.run("cat /usbkey/shadow").ok().out.splitlines()
                 if line.startswith("root:"))
    _, hash_, *rest = entry.split(":")
    salt = hash_.split("$")[2]
    openssl = subprocess.run(["openssl", "passwd", "-6", "-salt", salt, "correct horse"],
                             capture_output=True, text=True, check=True)
    assert hash_ == openssl.stdout.strip() and rest == ["19000", "0", "99999", "7", "", "", ""]
    assert host.run("stat -c %a /usbkey/shadow /usbkey/config").out == "400\n600\n"
    assert host.run("cat /usbkey/ssh/sshd_config").out == "PermitRootLogin yes\n"
    assert host.path("/zones/.system_pool").read_text() == ""
    assert "zones/boot" == host.run("zpool list -H -o bootfs zones").out.strip()

    # The seeds: /var's top-level run directory arrives empty, a deeper one whole.
    host.run("mkdir -p /mnt/var /mnt/opt").ok()
    host.run("mount -F zfs zones/var /mnt/var").ok()
    assert host.run("ls -A /mnt/var/run").out == ""
    assert host.run("cat /mnt/var/log/run/kept").out == "kept\n"

    host.run("mount -F zfs zones/opt /mnt/opt").ok()
    opt = host.path("/.corvel-fake/legacy/zones%opt")
    script = opt / "corvel-setup/bin/resume.sh"
    assert "    '--channel=edge; reboot' \\\n" in script.read_text()
    assert "advertise=(--advertise 192.168.1.10)\n" in script.read_text()
    subprocess.run(["shellcheck", str(script)], check=True)
    subprocess.run(["xmllint", "--noout", str(opt / "custom/smf/corvel-setupd.xml")], check=True)
    assert host.run("stat -c %a /mnt/opt/corvel-setup/bin/resume.sh").out == "755\n"
    assert (opt / "corvel-setup/bin/corvel-setupd").read_bytes() == (BIN / "corvel-setupd").read_bytes()
    copied_log = (opt / "corvel-setup/state/apply.log").read_text()
    assert copied_log.rstrip().endswith("installation continues after the restart.")


@pytest.mark.parametrize(
    "pools, exported, text",
    [
        ({"zones": ["c1t1d0", "c2t1d0"]}, {},
         'This machine is already installed: the ZFS pool "zones" on disks c1t1d0, c2t1d0 is '
         "imported."),
        ({}, {"bpool": ["c2t1d0"], "data": ["c1t1d0"]},
         'This machine is already installed: disk c2t1d0 holds the ZFS pool "bpool".'),
        ({}, {"data": ["c1t1d0p1"]},
         'Disk c1t1d0 holds the ZFS pool "data", which installing would erase. The installer has '
         "not changed any disk."),
        ({}, {"zones": ["c7t0d0"]}, None),
    ],
)
def test_an_installed_or_foreign_pool_stops_it_before_any_change(standin_host, pools, exported, text):
    host = machine(standin_host, "single-node")
    with host.edit() as state:
        for name, vdevs in pools.items():
            state["pools"][name] = {"vdevs": vdevs, "spares": [], "props": {}}
        state["exported"] = {name: {"id": "99", "vdevs": vdevs} for name, vdevs in exported.items()}
    if "zones" in pools:
        host.write("/zones/.system_pool", "")  # as a finished install leaves it
    host.fail("dumpadm", argv=["-e"], kill_caller=True)
    run = storage_phase(host)
    if text is None:
        assert restarted(run) and commands(host) == CHECKS
        return
    assert run.code == 1 and run.err.startswith(f"error: {text}"), run
    assert f"\n{text}" in run.out
    assert all(line.split()[:2] in (["bootparams"], ["zpool", "list"], ["zpool", "status"],
                                    ["zpool", "import"]) for line in commands(host)), commands(host)


def exported_by_a_restart(host):
    """What a start from the install media finds: the pools that the killed run created, on their
    disks and not imported, and nothing mounted."""
    with host.edit() as state:
        state["exported"] = {name: {"id": str(index), "vdevs": pool["vdevs"]}
                             for index, (name, pool) in enumerate(state["pools"].items())}
        state["pools"], state["datasets"], state["mounts"], state["faults"] = {}, {}, {}, []
    host.run("umount /mnt/usbkey")


@pytest.mark.parametrize(
    "tool, argv",
    [
        ("zpool", ["list", "-H", "-o", "name"]),
        ("dumpadm", ["-e"]),
        ("zpool", ["create"]),
        ("zfs", ["create", "-o", "mountpoint=legacy", "zones/usbkey"]),
        ("mount", ["-F", "zfs", "zones/usbkey"]),
        ("installboot", []),
        ("mount", ["-F", "zfs", "zones/opt"]),
        ("reboot", []),
    ],
)
def test_a_start_after_a_kill_installs_afresh_or_refuses(standin_host, tool, argv):
    host = machine(standin_host, "single-node")
    host.fail(tool, prefix=argv, kill_caller=True)
    assert restarted(storage_phase(host))
    exported_by_a_restart(host)
    created = bool(host.state()["exported"])

    again = storage_phase(host)
    if not created:
        assert restarted(again) and host.state()["rebooted"] == 1, again
    else:
        assert again.code == 1, again
        assert again.err.startswith(
            'error: This machine is already installed: disk c1t1d0 holds the ZFS pool "zones".'
        ), again


def test_without_a_pool_to_boot_the_stick_boots_as_before(standin_host):
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    del answers["nodes"][0]["storage"]["bootable"]
    host = machine(standin_host, "single-node", answers)
    assert restarted(storage_phase(host))
    loader = host.path(f"/.corvel-fake/esp/{STICK}/boot/loader.conf").read_text()
    assert loader == 'vesprix="true"\nconsole="ttya"\n'
    assert "The install media will now boot as an ordinary Vesprix stick." in host.path(
        f"{STATE}/apply.log").read_text()
    assert not any("installboot" in line for line in commands(host))

    host = machine(standin_host.__class__(), "single-node", answers)
    try:
        with host.edit() as state:
            state["bootparams"] = {"corvel_installer": "1"}
        run = storage_phase(host)
        assert run.code == 1 and "the install media is read-only (an ISO)" in run.err, run
        assert commands(host) == ["bootparams"]
    finally:
        host.close()


def stick_road_answers():
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    del answers["nodes"][0]["storage"]["bootable"]
    return answers


@pytest.mark.parametrize("road", ["bootable", "stick"])
def test_a_kill_at_any_call_leaves_a_stick_that_starts_the_installer(standin_host, road):
    """Killed once each of the phase's calls has taken effect, the machine still has a way on:
    the stick starts the installer as before, or, once it boots as an ordinary stick, the new
    pool holds the installer and what it resumes from."""
    answers = stick_road_answers() if road == "stick" else None
    whole = machine(standin_host, "single-node", answers)
    assert restarted(storage_phase(whole))
    count = len(commands(whole))
    stick = f"/.corvel-fake/esp/{STICK}/boot/loader.conf"
    switched = whole.path(stick).read_text()
    assert (switched == LOADER_CONF) == (road == "bootable")

    for call in range(1, count):
        host = machine(standin_host.__class__(), "single-node", answers)
        try:
            host.kill_at(call, program="storage-phase")
            assert restarted(storage_phase(host))
            assert not host.state().get("rebooted"), call
            loader = host.path(stick).read_text()
            if loader != LOADER_CONF:
                assert road == "stick" and loader == switched, call
                opt = host.path("/.corvel-fake/legacy/zones%opt/corvel-setup")
                assert (opt / "bin/resume.sh").exists() and (opt / "state/apply.log").exists()
        finally:
            host.close()
