"""The disks and NICs of instances, and the zones that the control plane does not manage."""

import pytest

GIB = 1 << 30


@pytest.fixture
def fleet(api):
    cn = api.add("CnView", hostname="cn01")
    for number, (tenant, name) in enumerate([("acme", "web"), ("globex", "db")], start=1):
        project = api.add("Project", tenant=api.add("Tenant", name=tenant))
        subnet = api.add("Subnet", name=f"{name}-net", vpc=api.add("Vpc", project=project))
        instance = api.add("Instance", name=name, project=project, host_cn_uuid=cn)
        api.add("DiskView", name="boot", instance=instance, size_bytes=number * GIB)
        addresses = {"mac": f"02:00:00:00:00:0{number}", "primary_ipv4": f"10.0.0.{number}"}
        api.add("Nic", name="net0", instance=instance, subnet=subnet, **addresses)


@pytest.mark.parametrize(
    ("flags", "sizes"),
    [("", ["1GiB", "2GiB"]), ("--tenant globex", ["2GiB"]), ("--instance web", ["1GiB"])],
)
def test_disk_list(cli, fleet, flags, sizes):
    assert cli(f"disk ls {flags}").column("SIZE") == sizes


def test_a_disk_name_needs_a_scope_that_makes_it_unique(cli, fleet):
    cli("disk show boot").fails(1, "matches 2 disks")
    assert cli("disk show boot --tenant acme -o size_bytes").lines == [f"size_bytes  {GIB}"]


@pytest.mark.parametrize(
    ("state", "hint"), [("running", "  reboot required: "), ("stopped", "  the larger disk is ")]
)
def test_disk_resize(cli, api, state, hint):
    disk = api.add("DiskView", instance=api.add("Instance", state=state), size_bytes=1)
    resize = f"disk resize {disk.key} --size-bytes 4096"

    cli(f"{resize} -j -H").fails(2)
    assert not api.changes()

    done, advice = cli(resize).lines
    assert done == f"Disk {disk.key} resized to 4096 bytes"
    assert advice.startswith(hint)
    cli(resize).fails(2, "a disk can only grow", "/v1/disks/{id}/resize")


@pytest.mark.parametrize(
    ("flags", "ips"),
    [
        ("", ["10.0.0.1", "10.0.0.2"]),
        ("--tenant acme", ["10.0.0.1"]),
        ("--subnet db-net", ["10.0.0.2"]),
        ("--instance web", ["10.0.0.1"]),
    ],
)
def test_nic_list(cli, fleet, flags, ips):
    assert cli(f"nic ls {flags}").column("IP") == ips


def test_nic_filters_travel_together_with_the_scope(cli, api, fleet):
    web = api.one("Instance", name="web")
    cli("nic list --ip 10.0.0.1 --instance web --tenant acme").ok()
    wanted = {"ip": "10.0.0.1", "instance": web.key, "tenant": web["tenant_id"], "limit": "500"}
    assert api.call("nic_list").query == wanted


def test_a_nic_is_found_by_its_mac(cli, fleet):
    assert cli("nic show 02:00:00:00:00:02 -j").json["primary_ipv4"] == "10.0.0.2"


def test_legacy_zones(cli, api):
    cn = api.add("CnView", hostname="cn01")
    mail = api.add("LegacyVm", alias="mail", host_cn_uuid=cn, memory_bytes=GIB)
    api.add("LegacyVm")

    assert cli("legacy vms").column("ALIAS") == ["-", "mail"]
    assert cli("legacy vms --host-cn cn01 -l").column("MEMORY") == ["1GiB"]
    assert cli("legacy show mail -j").json["vesprix_uuid"] == mail["vesprix_uuid"]
    cli("legacy show Mail").fails(3, 'no legacy VM with name or id "Mail"')
