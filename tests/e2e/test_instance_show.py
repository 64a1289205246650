"""The report of `instance show`."""

import re

import pytest


def uuid(digit):
    return f"{digit * 8}-0000-4000-8000-000000000000"


@pytest.fixture
def web(api):
    tenant = api.add("Tenant", id=uuid("1"), name="acme")
    project = api.add("Project", id=uuid("2"), name="shop", tenant=tenant)
    vpc = api.add("Vpc", id=uuid("3"), name="net", project=project, vni=4096)
    routed = {"vpc": vpc, "route_table_id": uuid("4")}
    front = api.add("Subnet", id=uuid("5"), name="front", ipv4_block="10.0.1.0/24", **routed)
    back = api.add("Subnet", id=uuid("6"), name="back", vlan_id=7, **routed)
    image = api.add("Image", id=uuid("7"), name="debian", version="12")
    owner = {"kind": "tenant", "tenant_id": tenant.key}
    keys = [
        api.add("SshKey", name=name, fingerprint="SHA256:x", public_key=key, scope=owner)
        for name, key in (("bob", "ssh-ed25519 AAAA bob@home"), ("amy", "ssh-rsa BBBB"))
    ]
    zone = {"state": "running", "zoneid": 7, "cpu_cap": 200, "quota": -1, "owner_uuid": "x"}
    zone.update(internal_metadata={"root_pw": "secret"}, boot_timestamp="2020-01-01T00:00:00Z")
    cn = api.add(
        "CnView", server_uuid=uuid("8"), hostname="cn01", last_status={"vms": {uuid("a"): zone}}
    )
    web = api.add(
        "Instance",
        id=uuid("a"),
        name="web",
        description="",
        brand="bhyve",
        project=project,
        image_id=image,
        billing_id=api.add("Package", id=uuid("9"), name="small", version=3),
        host_cn_uuid=cn,
        primary_subnet_id=front,
        ssh_key_ids=[key.key for key in keys],
    )
    api.add("Nic", name="net1", mac="02:01", instance=web, subnet=back)
    api.add("Nic", name="net0", mac="02:00", instance=web, subnet=front, primary_ipv4="10.0.1.5")
    api.add("DiskView", name="logs", kind="data", instance=web)
    api.add("DiskView", name="root", kind="boot", instance=web, source_image_id=image)
    api.add("MigrationRecord", instance=web, state="failed")
    api.add("MigrationRecord", id=uuid("b"), instance=web, phase="sync", state="paused")
    return web


REPORT = f"""\
id           {uuid("a")}
name         web
description  -
state        running
brand        bhyve
image        debian@12 (77777777)
package      small@3 (99999999)
resources    1 vcpu, 1GiB memory, generic/generic
cn           cn01 (88888888)
tenant       acme (11111111)
project      shop (22222222)
subnet       front 10.0.1.0/24 (55555555)
ssh_keys     2
created_at   2026-01-02T03:04:05Z
updated_at   2026-01-02T03:04:05Z

migration bbbbbbbb: sync paused, target -; `corveladm migration watch {uuid("b")}`

runtime (reported by cn01 unknown)
  state          running
  zone_state     -
  zoneid         7
  booted         2020-01-01T00:00:00Z (up AGE)
  cpu_cap        200%
  last_modified  -

nics
  NAME  MAC    IP        IP6  SUBNET    VPC
  net0  02:00  10.0.1.5  -    55555555  33333333
  net1  02:01  -         -    66666666  33333333

networks
  SUBNET            KIND      IPV4         IPV6  VLAN  VPC              VNI  ROUTE_TABLE
  back (66666666)   internal  -            -        7  net (33333333)  4096  44444444
  front (55555555)  internal  10.0.1.0/24  -        -  net (33333333)  4096  44444444

ssh keys
  NAME  FINGERPRINT  KEY                   SCOPE
  amy   SHA256:x     ssh-rsa               tenant 11111111
  bob   SHA256:x     ssh-ed25519 bob@home  tenant 11111111

disks
  NAME  KIND  CLASS   SIZE  IMAGE      AGE
  root  boot  local  10GiB  debian@12  AGE
  logs  data  local  10GiB  -          AGE
"""


def test_the_text_report(cli, web):
    assert re.sub(r" \d+[smhdwy]\b", " AGE", cli("instance show web").ok().out) == REPORT
    assert cli("instance show web -o cn,name").lines == ["cn    cn01 (88888888)", "name  web"]


def test_the_document_keeps_its_order_and_hides_internal_metadata(cli, web):
    report = cli("instance show web -j").json

    keys = "instance image package tenant project cn nics networks disks ssh_keys runtime migration"
    assert list(report) == [*keys.split(), "problems"]
    assert [key["name"] for key in report["ssh_keys"]] == ["bob", "amy"]
    assert [network["subnet"]["name"] for network in report["networks"]] == ["front", "back"]
    assert not report["runtime"]["report"].keys() & {"internal_metadata", "owner_uuid"}


PARTS = {
    "image_view": ["image"],
    "package_view": ["package"],
    "project_view": ["project"],
    "instance_nic_list": ["nics"],
    "instance_disk_list": ["disks"],
    "cn_view": ["cn"],
    "instance_migration_list": ["migration"],
    "ssh_key_view": ["ssh keys", "ssh keys"],
    "vpc_view": ["networks"],
}


@pytest.mark.parametrize("status", [404, 500])
def test_the_report_survives_the_loss_of_every_part(cli, api, web, status):
    for op in PARTS:
        api.fail(op, status)
    api.remove(api.one("Tenant", name="acme"))

    report = cli(f"instance show {web.key} -j").json
    labels = sorted(problem.split(":")[0] for problem in report["problems"])
    assert labels == (sorted(sum(PARTS.values(), [])) if status == 500 else [])
    assert [report[part] for part in ("image", "tenant", "nics", "cn")] == [None] * 4

    lines = cli(f"instance show {web.key}").lines
    assert f"cn           {uuid('8')}" in lines
    assert "runtime: the host CN has not reported this zone" in lines
    assert "  (none of the record's keys could be read)" in lines
    assert ("could not read" in lines) == (status == 500)


def test_a_failed_search_for_the_tenant_names_its_step(cli, api, web):
    api.fail("silo_list", 503)
    [problem] = cli(f"instance show {web.key} -j").json["problems"]
    assert problem.startswith("tenant: list silos: ")


def test_a_host_that_does_not_decode_does_not_expose_its_guests(cli, api, web):
    api.raw("cn_view", {**api.one("CnView"), "state": "of-a-newer-server"})
    [problem] = cli(f"instance show {web.key} -j").json["problems"]
    assert problem.startswith("cn: ") and "unknown variant" in problem
    assert "root_pw" not in problem


def test_independent_reads_overlap(cli, api, web):
    """No reply is given before all are asked for: the two keys and subnets among them."""
    held = [op for op in PARTS if op not in ("instance_nic_list", "vpc_view")]
    held += ["silo_list", "system_image_list", "subnet_view"]
    for op in held:
        api.hang(op)

    cli.spawn(f"instance show {web.key}")
    for op in held:
        api.wait_for(op, count=2 if op in ("ssh_key_view", "subnet_view") else 1)
    assert api.peak >= len(held) + 2


def test_nics_and_disks_are_read_to_the_last_page(cli, api, web):
    api.page_size = 1
    report = cli(f"instance show {web.key} -j").json
    assert [nic["name"] for nic in report["nics"]] == ["net1", "net0"]
    assert [disk["name"] for disk in report["disks"]] == ["logs", "root"]
    assert [network["subnet"]["name"] for network in report["networks"]] == ["front", "back"]
    assert not api.calls("instance_nic_list")[0].query

    api.fail("instance_nic_list", 500, skip=1)
    api.fail("instance_disk_list", 500, skip=1)
    report = cli(f"instance show {web.key} -j").json
    assert report["nics"] is None and report["disks"] is None
    assert sorted(problem.split(":")[0] for problem in report["problems"]) == ["disks", "nics"]
