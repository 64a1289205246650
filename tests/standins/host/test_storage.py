"""zfs and zpool in the stand-in host: each form's answer, its refusals and its files."""

from .forms import check

POOL = [
    ("zpool list -H -o name", 0, ""),
    ("zpool create -f -B -O compression=lz4 zones mirror c1t0d0 c1t1d0 spare c1t2d0", 0),
    ("zpool create -f zones c1t3d0", 1, "pool already exists"),
    ("zpool list -H -o name zones", 0, "zones\n"),
    ("zpool list -H -o name tank", 1, "no such pool"),
    ("zpool list -H -o health zones", 0, "ONLINE\n"),
    ("zpool add -f zones mirror c1t3d0 c1t4d0", 0),
    ("zpool get -H -o value bootfs zones", 0, "-\n"),
    ("zpool set bootfs=zones/boot zones", 0),
    ("zpool get -H -o value bootfs zones", 0, "zones/boot\n"),
    ("zpool status zones", 0, "\t  mirror-1    ONLINE"),
    ("zpool status -v", 0, "\tspares\n\t  c1t2d0"),
    (
        "zpool list -H -p -o name,size,allocated,free,cap,health,altroot",
        0,
        "zones\t1099511627776\t0\t1099511627776\t0\tONLINE\t-\n",
    ),
    ("zpool iostat -Hp -v zones", 0, "c1t0d0\t0\t0\t0\t0\t0\t0\n"),
    ("zpool iostat -Hp -l zones", 0, "zones\t0\t1099511627776\t0\t0\t0\t0\t0\t0\t0\t0\n"),
]


def test_pools(standin_host):
    for disk in ("c1t0d0", "c1t1d0", "c1t2d0", "c1t3d0", "c1t4d0"):
        standin_host.add_disk(disk)
    check(standin_host, POOL)
    assert standin_host.state()["pools"]["zones"]["spares"] == ["c1t2d0"]


DATASETS = [
    ("zpool create -f zones c1t0d0", 0),
    ("zfs create -o quota=10G zones/a", 0),
    ("zfs create zones/a", 1, "dataset already exists"),
    ("zfs create zones/none/b", 1, "parent does not exist"),
    ("zfs list -H -o name zones/a", 0, "zones/a\n"),
    ("zfs list -H -o name zones/x", 1, "cannot open 'zones/x': dataset does not exist"),
    ("zfs create -V 10240M -b 8K -o compression=lz4 zones/v", 0),
    ("zfs create -o refreservation=0 -V 20M zones/w", 0),
    ("zfs get -Ho value name zones/a@s1", 1, "does not exist"),
    ("zfs snapshot zones/a@s1", 0),
    ("zfs get -Ho value name zones/a@s1", 0, "zones/a@s1\n"),
    ("zfs clone -F -o quota=1G zones/a@s1 zones/b", 0),
    ("zfs set quota=5G compression=lz4 zones/b", 0),
    ("zfs set zones/b", 1, "missing property=value argument"),
    ("zfs list -H -t snapshot -d 1 -o name,clones zones/a", 0, "zones/a@s1\tzones/b\n"),
    ("zfs list -Hrpt volume -o name,volsize zones", 0, "zones/v\t10737418240\nzones/w\t20971520\n"),
    ("zfs list -Hpr -t volume -o refreservation zones", 0, "10737418240\n0\n"),
    (
        "zfs get -Hp -o property,value quota,compression zones/b",
        0,
        "quota\t5368709120\ncompression\tlz4\n",
    ),
    (
        "zfs get -Hpr -t volume -o name,property,value volsize zones",
        0,
        "zones/w\tvolsize\t20971520\n",
    ),
    ("zfs promote zones/b", 0),
    ("zfs list -H -t snapshot -d 1 -o name,clones zones/b", 0, "zones/b@s1\tzones/a\n"),
    ("zfs rename -f zones/b zones/c", 0),
    ("zfs umount zones/c", 0),
    ("zfs umount zones/c", 1, "not currently mounted"),
    ("zfs umount /zones/c", 1, "not currently mounted"),
    ("zfs umount /zones/nothing", 1, "cannot unmount '/zones/nothing': not a mountpoint"),
    ("zfs mount zones/c", 0),
    (
        "zfs list -H -p -o name,used,avail,refer,type,mountpoint -t filesystem -r zones",
        0,
        "zones/c\t0\t1099511627776\t0\tfilesystem\t/zones/c\n",
    ),
    (
        "zfs list -H -p -o name,used,avail,refer,type,mountpoint -t volume",
        0,
        "zones/v\t10737418240",
    ),
    (
        "zfs get -Hp -o name,property,value -t filesystem quota zones/c",
        0,
        "zones/c\tquota\t5368709120\n",
    ),
    ("zfs get -Hp -o name,property,value all zones/c", 0, "zones/c\tmountpoint\t/zones/c\n"),
    ("zfs destroy -d zones/c@s1", 0),
    ("zfs destroy -d zones/c@s9", 1, "could not find any snapshots to destroy"),
    ("zfs destroy -rf zones/a", 0),
    ("zfs destroy -rf zones/a", 1, "dataset does not exist"),
    ("zfs create -o mountpoint=none zones/n", 0),
    ("zfs umount zones/n", 1, "not a mountpoint"),
    ("zfs destroy -rf zones/n", 0),
    ("zfs create zones/s", 0),
    ("zfs create zones/s/k", 0),
    ("zfs list -H -o name -r zones/s", 0, "zones/s\nzones/s/k\n"),
    ("zfs list -H -o name -r zones/x", 1, "dataset does not exist"),
    ("zfs snapshot zones/s/k@u1", 0),
    ("zfs snapshot -r zones/s@u1", 1, "cannot create snapshot 'zones/s/k@u1': dataset already"),
    ("zfs list -H -t snapshot zones/s@u1", 1, "dataset does not exist"),
    ("zfs snapshot -r zones/s@u2", 0),
    ("zfs list -H -t snapshot zones/s/k@u2", 0, "zones/s/k@u2\t"),
    ("zfs destroy -rf zones/s", 0),
]


def test_datasets_are_folders_volumes_are_sparse_files(standin_host):
    host = standin_host
    host.add_disk("c1t0d0")
    check(host, DATASETS[:2])
    host.write("/zones/a/kept", "before the snapshot")
    check(host, DATASETS[2:12])
    assert host.path("/zones/b/kept").read_text() == "before the snapshot"
    volume = host.path("/dev/zvol/rdsk/zones/v")
    assert volume.stat().st_size == 10240 << 20 and volume.stat().st_blocks == 0
    assert host.path("/dev/zvol/dsk/zones/v").samefile(volume)
    check(host, DATASETS[12:])
    assert not host.path("/zones/a").exists() and host.path("/zones/c/kept").exists()
    assert "zones/b" not in host.state()["datasets"]
    with host.edit() as state:
        state["datasets"]["zones/c"]["busy"] = True
    check(host, [("zfs destroy -rf zones", 1, "mountpoint or dataset is busy")])


def test_faults_hold_for_their_argv_and_their_count(standin_host):
    host = standin_host
    host.add_disk("c1t0d0")
    host.run("zpool create -f zones c1t0d0").ok()
    host.fail("zfs", argv=["list", "-H", "-o", "name", "zones"], times=2, code=3, stderr="busy\n")
    host.fail("zpool", prefix=["status"], signal=15, stdout="partial")
    check(
        host,
        [
            ("zfs list -H -o name zones", 3, "busy"),
            ("zfs list -H -o name zones/", 1, "dataset does not exist"),
            ("zfs list -H -o name zones", 3, "busy"),
            ("zfs list -H -o name zones", 0, "zones\n"),
            ("zpool status zones", -15, "partial"),
            ("zpool status zones", 0, "pool: zones"),
        ],
    )
    assert [call.get("fault", False) for call in host.calls("zfs")] == [True, False, True, False]
