"""Disks, boot blocks, pcfs and the host's facts in the stand-in host."""

import json
import subprocess

from .forms import Row, check

DISK = "c1t5CD2E45C93D10100d0"
SEED = "/tmp/seed.img"

BOOT = [
    Row(f"mkfs -F pcfs -o fat=32 /dev/rdsk/{DISK}s0"),
    Row("mkfs -F pcfs -o fat=32 /dev/rdsk/c9t9d9s0", 1, "No such device"),
    Row(
        f"installboot -F -m -b /opt/boot/ /opt/boot/pmbr /opt/boot/gptzfsboot /dev/rdsk/{DISK}s1",
        0,
        "bootblock written",
    ),
    Row(
        f"installboot -F -m -b /opt/none/ /opt/none/pmbr /opt/none/gptzfsboot /dev/rdsk/{DISK}s1",
        1,
        "No such file or directory",
    ),
    Row(f"mount -F pcfs -o rw /dev/dsk/{DISK}s0 /mnt/esp"),
    Row("/bin/sh -c 'mkdir -p /mnt/esp/EFI/BOOT && echo loader > /mnt/esp/EFI/BOOT/BOOTX64.EFI'"),
    Row("umount /mnt/esp"),
    Row("umount /mnt/esp", 1, "not mounted"),
    Row(f"mount -F pcfs -o ro /dev/dsk/{DISK}s0 /mnt/esp"),
    Row("cat /mnt/esp/EFI/BOOT/BOOTX64.EFI", 0, "loader\n"),
    Row("touch /mnt/esp/x", 1, "Read-only file system"),
    Row("umount /mnt/esp"),
    Row(f"fstyp -v /dev/dsk/{DISK}s2", 0, "zfs\n"),
    Row(f"fstyp -v /dev/dsk/{DISK}p1", 1, "unknown_fstyp"),
]


def test_an_esp_and_its_boot_blocks(standin_host):
    host = standin_host
    host.add_disk(DISK, fstyp={"s2": "zfs"}, pool="zones")
    for name in ("pmbr", "gptzfsboot"):
        host.write(f"/opt/boot/{name}", "boot code")
    host.run("mkdir -p /mnt/esp").ok()
    check(host, BOOT)
    assert host.state()["disks"][DISK]["boot"]["slice"] == "s1"
    assert (host.fake / "esp" / DISK / "EFI/BOOT/BOOTX64.EFI").read_text() == "loader\n"


def test_installboot_puts_the_uefi_loader_of_its_boot_folder_in_a_formatted_esp(standin_host):
    host = standin_host
    host.add_disk(DISK)
    for name in ("pmbr", "gptzfsboot", "loader64.efi"):
        host.write(f"/opt/boot/{name}", f"{name} code")
    check(host, BOOT[:1] + BOOT[2:3])
    assert (host.fake / "esp" / DISK / "EFI/BOOT/BOOTX64.EFI").read_text() == "loader64.efi code"


SEED_DISK = [
    Row(f"lofiadm -a {SEED}", 0, "/dev/lofi/1\n"),
    Row(f"lofiadm -a {SEED}", 1, "Device busy"),
    Row(f"lofiadm {SEED}", 0, "/dev/lofi/1\n"),
    Row("mkfs -F pcfs -o b=CIDATA,nofdisk,fat=16,size=32768 /dev/rlofi/1", 1, "not confirmed", ""),
    Row("mkfs -F pcfs -o b=CIDATA,nofdisk,fat=16,size=32768 /dev/rlofi/1", input="y\n"),
    Row("mount -F pcfs -o rw /dev/lofi/1 /mnt/seed"),
    Row("/bin/sh -c 'echo instance-id: x > /mnt/seed/meta-data'"),
    Row("lofiadm -d /dev/lofi/1", 1, "Device busy"),
    Row("umount /mnt/seed"),
    Row("lofiadm -d /dev/lofi/1"),
    Row(f"lofiadm {SEED}", 1, "No such device or address"),
]


def test_a_seed_disk_is_a_real_fat16_image(standin_host):
    host = standin_host
    host.run(f"truncate -s 16M {SEED}").ok()
    host.run("mkdir -p /mnt/seed").ok()
    check(host, SEED_DISK)
    image = host.path(SEED)
    kind = subprocess.run(["file", "-b", str(image)], capture_output=True, text=True).stdout
    assert "FAT (16 bit)" in kind and "CIDATA" in kind
    listed = subprocess.run(
        ["mtype", "-i", str(image), "::meta-data"], capture_output=True, text=True
    )
    assert listed.stdout == "instance-id: x\n"


FACTS = [
    Row("/usr/bin/sysinfo", 0, '"Hostname": "cn7"'),
    Row("prtconf -m", 0, "16384\n"),
    Row(
        "/usr/bin/diskinfo",
        0,
        f"SCSI    {DISK}   ATA      Samsung SSD 860     465.76 GiB no  yes\n",
    ),
    Row("/usr/bin/diskinfo -Hp", 0, f"SCSI\t{DISK}\tATA\tSamsung SSD 860\t500107862016\tno\tyes\n"),
    Row("/usr/bin/diskinfo -HpP", 0, f"{DISK}\tATA\tSamsung SSD 860\tS3Z9NB0K\tno\tno\t-\n"),
    Row("/usr/bin/iostat -En", 0, "Size: 500.11GB <500107862016 bytes>\n"),
    Row(
        "/usr/bin/iostat -xn 1 2",
        0,
        f"    1.5    2.0    6.0    8.0  0.0  0.0    0.0    0.1   0   1 {DISK}\n",
    ),
    Row(f"smartctl -d sat -j -a /dev/rdsk/{DISK}", 0, '"serial_number": "S3Z9NB0K"'),
    Row("smartctl -d nvme -j -a /dev/rdsk/c9t9d9", 2, "Unable to detect device type"),
    Row("/usr/bin/kstat -p unix:0:system_pages", 0, "unix:0:system_pages:pagesfree\t1024\n"),
    Row(
        "/usr/bin/kstat -p zfs:0:arcstats:size unix:0:system_pages:availrmem",
        0,
        "zfs:0:arcstats:size\t1073741824\nunix:0:system_pages:availrmem\t2097152\n",
    ),
    Row("/usr/bin/kstat -p cpu:0:sys", 1),
    Row(
        "/usr/lib/rsrvrctl -q",
        0,
        "Free MiB:\t0\nAllocated MiB:\t0\nTransient Allocated MiB:\t0\nSize limit MiB:\t2048\n",
    ),
    Row(
        "/sbin/sysctl -n hw.pagesize vm.stats.vm.v_free_count vm.stats.vm.v_inactive_count "
        "hw.physmem "
        "kstat.zfs.misc.arcstats.size",
        0,
        "4096\n2097152\n262144\n17179869184\n1073741824\n",
    ),
    Row("/sbin/sysctl -n vm.nonesuch", 1, "unknown oid"),
]


def test_the_facts_that_the_tools_report(standin_host):
    host = standin_host
    host.add_disk(
        DISK,
        bus="SCSI",
        vendor="ATA",
        product="Samsung SSD 860",
        size=500107862016,
        ssd=True,
        serial="S3Z9NB0K",
        iostat={"r": 1.5, "w": 2.0, "kr": 6.0, "kw": 8.0, "asvc": 0.1, "pb": 1},
    )
    with host.edit() as state:
        state["sysinfo"] = {"Hostname": "cn7"}
        state["kstat"] = {"unix:0:system_pages:pagesfree": "1024"}
        state["reservoir"] = {"limit": 2048}
    check(host, FACTS)
    assert json.loads(host.run("/usr/bin/sysinfo").out)["UUID"]


IPMI = [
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


IPMI_ROWS = [Row(f"/usr/sbin/ipmitool {words}", 0, f"output of {words}\n") for words in IPMI[:-1]]
IPMI_ROWS.append(Row("/usr/sbin/ipmitool sdr info", 1, "no SDR"))


def test_ipmitool_answers_each_subcommand_from_the_state(standin_host):
    host = standin_host
    host.run("/usr/sbin/ipmitool mc info").fails(1, "Could not open device")
    with host.edit() as state:
        state["bmc"]["outputs"] = {words: f"output of {words}\n" for words in IPMI}
        state["bmc"]["outputs"]["sdr info"] = {"stdout": "", "stderr": "no SDR\n", "code": 1}
    check(host, IPMI_ROWS)


def test_ipmitool_can_be_debians_against_a_simulated_bmc(standin_host):
    standin_host.bmc()
    check(
        standin_host,
        [
            Row("/usr/sbin/ipmitool mc info", 0, "IPMI Version              : 2.0"),
            Row("/usr/sbin/ipmitool sel info", 0, "Entries          : 0"),
        ],
    )
    assert standin_host.calls("ipmitool")[-1]["argv"] == ["sel", "info"]
