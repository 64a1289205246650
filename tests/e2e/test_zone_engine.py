"""The zone engine in the stand-in host: creation with its journal and rollback, the description,
delete, reprovision, the metadata update and the zone resource over it, driven through
zone-engine-probe."""

import json
import threading

import pytest
from harness.program import BIN

PROBE = str(BIN / "zone-engine-probe")
OS_IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
VM_IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a11"
NIC = {
    "mac": "90:b8:d0:00:00:01",
    "nic_tag": "admin",
    "ip": "10.0.0.5",
    "netmask": "255.255.255.0",
    "gateway": "10.0.0.1",
    "primary": True,
}


def zone_uuid(n):
    return f"5b1e3a0c-7f2d-4c55-9a7e-{n:012x}"


@pytest.fixture
def host(standin_host):
    standin_host.run("zpool create -f zones c1t0d0").ok()
    standin_host.run(f"zfs create zones/{OS_IMAGE}").ok()
    standin_host.write(f"/zones/{OS_IMAGE}/etc/motd", "from the image\n")
    standin_host.run(f"zfs snapshot zones/{OS_IMAGE}@final").ok()
    standin_host.run(f"zfs create -V 64M zones/{VM_IMAGE}").ok()
    standin_host.run(f"zfs snapshot zones/{VM_IMAGE}@final").ok()
    standin_host.run("mkdir -p /var/run").ok()
    with standin_host.edit() as state:
        state["nictags"]["admin"] = {"local": True}
    return standin_host


def probe(host, *args, input=None):
    return host.run([PROBE, *args], input=input)


def create(host, payload):
    return probe(host, "create", input=json.dumps(payload))


def os_zone(uuid, **extra):
    return {
        "brand": "morlek-minimal",
        "uuid": uuid,
        "image_uuid": OS_IMAGE,
        "alias": f"web-{uuid[-2:]}",
        "quota": 5,
        "nics": [NIC],
        **extra,
    }


def described(host, uuid):
    run = probe(host, "get", uuid)
    run.ok()
    return dict(line.split("=", 1) for line in run.out.splitlines())


def words(call):
    return " ".join([call["tool"], *call["argv"]])


def test_an_os_zone_is_created_in_order_and_provisioned(host):
    u = zone_uuid(1)
    host.guest(u, "provisioned", delay=0.2)
    assert create(host, os_zone(u, delegate_dataset=True)).ok().out == f"{u}\n"

    steps = [
        words(c)
        for c in host.calls()
        if c["tool"] in ("zonecfg", "zoneadm", "zfs", "svccfg", "zelnar")
        and "list" not in c["argv"]
    ]
    expected = [
        f"zonecfg -z {u} -f -",
        f"zoneadm -z {u} install -q 5 -t {OS_IMAGE} -x nodataset",
        f"zfs create zones/{u}/data",
        f"zonecfg -u {u} -f -",
        "svccfg -s svc:/jarnvik/kiplo:execute setprop start/timeout_seconds = count: 300",
        "zelnar exists -l admin",
        f"zonecfg -u {u} -f -",
        f"zoneadm -u {u} boot",
        f"zonecfg -u {u} -f -",
    ]
    assert steps[-len(expected) :] == expected
    svccfg = [c for c in host.calls("svccfg")][-1]
    assert svccfg["env"]["SVCCFG_REPOSITORY"] == f"/zones/{u}/root/etc/svc/repository.db"

    attrs = {
        a["props"]["name"]
        for a in host.state()["zones"][u]["config"]["resources"]
        if a["type"] == "attr"
    }
    assert "transition" not in attrs and "provisioning" not in attrs
    assert not host.path(f"/var/run/quarn/{u}.journal").exists()
    assert not host.path(f"/zones/{u}/root/var/svc/provisioning").exists()

    vm = described(host, u)
    assert (vm["state"], vm["brand"], vm["alias"], vm["quota"]) == (
        "running",
        "morlek-minimal",
        f"web-{u[-2:]}",
        "5",
    )
    assert vm["image_uuid"] == OS_IMAGE
    assert probe(host, "lookup", f"web-{u[-2:]}").ok().out == f"{u}\n"
    assert probe(host, "lookup", f"WEB-{u[-2:]}").ok().out == ""


def test_a_hardware_vm_gets_a_clone_a_blank_disk_and_a_seed(host):
    u = zone_uuid(2)
    payload = {
        "brand": "bhyve",
        "uuid": u,
        "quota": 1,
        "autoboot": False,
        "internal_metadata": {"cloudinit_datasource": "nocloud"},
        "customer_metadata": {"cloud-init:user-data": "#cloud-config\nhostname: vm\n"},
        "disks": [
            {"image_uuid": VM_IMAGE, "boot": True, "size": 2048, "model": "virtio"},
            {"size": 1024, "model": "virtio"},
        ],
    }
    create(host, payload).ok()
    zfs = [words(c) for c in host.calls("zfs")]
    assert (
        f"zfs clone -F -o volsize=2048M -o refreservation=auto zones/{VM_IMAGE}@final zones/{u}/disk0"
        in zfs
    )
    assert f"zfs create -V 1024M zones/{u}/disk1" in zfs
    assert f"zfs create -o volblocksize=512 -V 16M zones/{u}/disk2" in zfs
    seed = f"/dev/zvol/rdsk/zones/{u}/disk2"
    assert host.run(f"mdir -b -i {seed} ::").ok().out == "::/meta-data\n::/user-data\n"
    assert host.run(f"mtype -i {seed} ::user-data").ok().out == "#cloud-config\nhostname: vm\n"
    lofi = [words(c) for c in host.calls("lofiadm")]
    assert lofi[0] == f"lofiadm -a {seed}" and lofi[-1].startswith("lofiadm -d /dev/lofi/")
    assert described(host, u)["state"] == "stopped"


@pytest.mark.parametrize(
    "tool, prefix, undone",
    [
        ("zonecfg", ["-z"], ["zonecfg"]),
        ("zoneadm", ["-z", "{u}", "install"], ["zoneadm", "zonecfg"]),
        ("zfs", ["create"], ["zfs", "zoneadm", "zonecfg"]),
        ("svccfg", ["-s"], ["zfs", "zoneadm", "zonecfg"]),
        ("zelnar", ["exists"], ["zfs", "zoneadm", "zonecfg"]),
    ],
)
def test_a_failed_step_rolls_back_newest_first(host, tool, prefix, undone):
    u = zone_uuid(3)
    host.fail(tool, prefix=[word.format(u=u) for word in prefix], stderr="injected failure\n")
    before = len(host.calls())
    run = create(host, os_zone(u, delegate_dataset=True))
    assert run.code == 1 and ("injected failure" in run.err or "nic_tag" in run.err)
    undo = [
        c["tool"]
        for c in host.calls()[before:]
        if c["argv"][-2:] in (["uninstall", "-F"], ["delete", "-F"])
        or c["argv"][:2] == ["destroy", "-rf"]
    ]
    assert undo == undone
    assert not host.path(f"/var/run/quarn/{u}.journal").exists()
    assert u not in host.state()["zones"]
    assert f"zones/{u}/data" not in host.state()["datasets"]


def test_a_failing_undo_keeps_the_journal_and_counts(host):
    u = zone_uuid(4)
    host.fail("svccfg", prefix=["-s"], stderr="repository broke\n")
    host.fail("zonecfg", prefix=["-u", u, "delete"], stderr="cannot delete\n")
    run = create(host, os_zone(u))
    assert run.code == 1
    assert "rollback left residue: " in run.err
    assert f"; 1 rollback step(s) failed; journal retained for {u}" in run.err
    assert "rollback step failed; host residue remains" in run.err
    journal = json.loads(host.path(f"/var/run/quarn/{u}.journal").read_text())
    assert [e["kind"] for e in journal["entries"]] == ["zone-config", "zone-install"]


def test_delete_halts_a_running_zone_first(host):
    u = zone_uuid(5)
    host.guest(u, "provisioned")
    create(host, os_zone(u)).ok()
    before = len(host.calls("zoneadm"))
    probe(host, "delete", u).ok()
    teardown = [c["argv"][2:] for c in host.calls("zoneadm")[before:] if c["argv"][0] == "-u"]
    assert teardown == [["halt"], ["uninstall", "-F"]]
    assert u not in host.state()["zones"] and not host.path(f"/zones/{u}").exists()
    probe(host, "delete", u).ok()


def test_reprovision_keeps_the_data_and_the_cores(host):
    u = zone_uuid(6)
    host.guest(u, "provisioned")
    create(host, os_zone(u, delegate_dataset=True, hostname="web")).ok()
    host.run("zfs create zones/cores").ok()
    host.run(f"zfs create -o mountpoint=/zones/{u}/cores zones/cores/{u}").ok()
    host.write(f"/zones/{u}/data/kept", "customer data\n")
    host.write(f"/zones/{u}/root/scratch", "old root\n")

    probe(host, "reprovision", u, OS_IMAGE).ok()
    assert host.path(f"/zones/{u}/data/kept").read_text() == "customer data\n"
    zfs = [words(c) for c in host.calls("zfs")]
    assert zfs.index(f"zfs umount /zones/{u}/cores") < zfs.index(
        f"zfs rename -f zones/{u} zones/{u}-reprovisioning-root"
    )
    assert host.state()["datasets"][f"zones/cores/{u}"]["mounted"]
    assert not host.path(f"/zones/{u}/root/scratch").exists()
    assert host.path(f"/zones/{u}/config/metadata.json").exists()
    assert host.state()["zones"][u]["reprovisioned"] == 1
    assert f"zones/{u}-reprovisioning-root" not in host.state()["datasets"]
    vm = described(host, u)
    assert (vm["state"], vm["hostname"]) == ("running", "web")


def test_concurrent_metadata_updates_lose_no_key_and_wait_for_the_lock(host):
    u = zone_uuid(7)
    create(host, os_zone(u, autoboot=False)).ok()
    runs = []
    threads = [
        threading.Thread(
            target=lambda i=i: runs.append(probe(host, "set-metadata", u, f"k{i}", f"v{i}"))
        )
        for i in range(6)
    ]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(r.code == 0 for r in runs), runs
    metadata = json.loads(described(host, u)["customer_metadata"])
    assert metadata == {f"k{i}": f"v{i}" for i in range(6)}

    holder = host.spawn(
        [
            "/bin/sh",
            "-c",
            f"exec 9>>/var/run/vm.{u}.config.lockfile; flock 9; touch /tmp/held; sleep 1; "
            "touch /tmp/released",
        ]
    )
    host.run("sh -c 'while [ ! -e /tmp/held ]; do sleep 0.05; done'").ok()
    probe(host, "set-metadata", u, "late", "yes").ok()
    assert host.path("/tmp/released").exists()
    holder.wait()
    assert json.loads(described(host, u)["customer_metadata"])["late"] == "yes"


SERVER = """
import os, socket, sys, time
path = sys.argv[1]
while not os.path.isdir(os.path.dirname(os.path.dirname(path))):
    time.sleep(0.05)
os.makedirs(os.path.dirname(path), exist_ok=True)
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(4)
while True:
    peer, _ = server.accept()
    peer.recv(512)
    peer.sendall(b"HTTP/1.1 204 No Content\\r\\nContent-Length: 0\\r\\n\\r\\n")
    peer.close()
"""


def test_a_zone_resource_waits_for_its_socket_and_then_has_nothing_to_do(host):
    u = zone_uuid(8)
    host.guest(u, "provisioned")
    server = host.spawn(["/usr/bin/python3", "-c", SERVER, f"/zones/{u}/root/run/ready.sock"])
    payload = os_zone(u, alias="portal")
    run = probe(host, "resource", "portal", "/run/ready.sock", "/ready", input=json.dumps(payload))
    run.ok()
    assert [line for line in run.out.splitlines() if line.startswith("changes=")] == ["changes=0"]
    assert described(host, u)["state"] == "running"
    server.kill()


def test_a_linked_zone_file_reads_as_missing(host):
    u = zone_uuid(9)
    host.write("/etc/shadow", "root:secret:::\n")
    host.run(f"mkdir -p /zones/{u}/root/etc").ok()
    host.run(f"ln -s /etc/shadow /zones/{u}/root/etc/ready").ok()
    host.write(f"/zones/{u}/root/etc/plain", "ready\n")
    assert probe(host, "read-file", u, "/etc/ready").ok().out == "(absent)"
    assert probe(host, "read-file", u, "/etc/plain").ok().out == "ready\n"


def vm(uuid):
    return {
        "brand": "bhyve",
        "uuid": uuid,
        "quota": 1,
        "autoboot": False,
        "internal_metadata": {"cloudinit_datasource": "nocloud"},
        "disks": [{"image_uuid": VM_IMAGE, "boot": True, "size": 2048, "model": "virtio"},
                  {"size": 1024, "model": "virtio"}],
    }


KINDS = {"os zone": lambda u: os_zone(u, delegate_dataset=True), "vm": vm}


def left_by(host, uuid):
    """What a creation leaves on the host, the uuid written U: its datasets with their type and
    origin, its zone's state, and every lofi device, pcfs mount and seed folder of the host."""
    state = host.state()
    datasets = {name.replace(uuid, "U"): (ds["type"], ds.get("origin"))
                for name, ds in state["datasets"].items() if uuid in name}
    zone = state["zones"].get(uuid)
    seeds = [p.name for p in host.path("/tmp").iterdir() if p.name.startswith("lofs-fat16-")]
    return {"datasets": datasets, "zone": zone and zone["state"], "lofi": state["lofi"],
            "mounts": [m for m in state["mounts"] if m.startswith("/tmp/")], "seed folders": seeds,
            "journal": host.path(f"/var/run/quarn/{uuid}.journal").exists()}


@pytest.mark.parametrize("kind", KINDS)
def test_a_create_killed_at_any_call_is_made_whole_by_the_next(host, kind):
    """Killed after or in place of each call of a creation, the next creation of the same zone
    undoes what the first left and ends where an uninterrupted one does."""
    reference = zone_uuid(0x100)
    host.guest(reference, "provisioned")
    before = len(host.calls())
    create(host, KINDS[kind](reference)).ok()
    count = len(host.calls()) - before
    whole = left_by(host, reference)
    assert whole["journal"] is False and not whole["lofi"] and whole["zone"]

    for n, (call, in_place) in enumerate((call, in_place) for call in range(1, count + 1)
                                         for in_place in (False, True)):
        u = zone_uuid(0x200 + n)
        host.guest(u, "provisioned")
        host.kill_at(call, program="zone-engine-probe", in_place=in_place)
        assert create(host, KINDS[kind](u)).code in (-9, 137), (call, in_place)
        rerun = create(host, KINDS[kind](u))
        assert rerun.code == 0, (call, in_place, rerun.err)
        assert left_by(host, u) == whole, (call, in_place)


SEED_STEPS = [("lofiadm", ["-a"]), ("mkfs", []), ("mount", []), ("umount", []),
              ("lofiadm", ["-d"])]


@pytest.mark.parametrize("tool, prefix", SEED_STEPS, ids=[" ".join([t, *p]) for t, p in SEED_STEPS])
def test_a_vm_killed_at_its_seed_disk_is_deleted_or_created_whole(host, tool, prefix):
    """Killed at each step of the seed disk, the VM's delete leaves no lofi device, mount or
    volume behind, and a creation after it makes the VM whole."""
    u = zone_uuid(0x300)
    for in_place in (False, True):
        host.kill_at(tool=tool, prefix=prefix, program="zone-engine-probe", in_place=in_place)
        assert create(host, vm(u)).code in (-9, 137)
        assert host.path(f"/var/run/quarn/{u}.journal").exists()
        probe(host, "delete", u).ok()
        assert left_by(host, u) == {"datasets": {}, "zone": None, "lofi": {}, "mounts": [],
                                    "seed folders": [], "journal": False}, in_place
        create(host, vm(u)).ok()
        assert described(host, u)["state"] == "stopped"
        probe(host, "delete", u).ok()
