"""`update` on the headnode, in the stand-in host: every host-local component planned and applied
from a folder of built images, the zones re-registered, a portal override cleared; the founder
pivot guard; and the FoundationDB roll, which the control plane carries out."""

import json

import pytest

from harness.program import BIN
from standins.channel_host import tarball

CORVELADM = str(BIN / "corveladm")
PROBE = str(BIN / "zone-engine-probe")
OLD = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
NEW = "7d3e1f20-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
AGENT_MANIFEST = """<?xml version="1.0"?>
<service_bundle type="manifest" name="corvelagent">
  <service name='site/corvelagent' type="service" version="1">
    <create_default_instance enabled='true'/>
  </service>
</service_bundle>
"""
ZONES = {"corvel-corveld": "corveld", "corvel-booter0": "booter", "corvel-portal0": "portal",
         "corvel-dnsedge0": "dnsedge", "corvel-clickhouse": "clickhouse", "corvel-fdb0": "fdb",
         "corvel-dorvad0": "dorvad", "corvel-dorvad1": "dorvad"}


def uuid(n):
    return f"5b1e3a0c-7f2d-4c55-9a7e-{n:012}"


@pytest.fixture
def host(standin_host):
    """A headnode with its pool and the image its zones run, and a folder of newer builds."""
    standin_host.run("zpool create -f zones c1t0d0").ok()
    standin_host.run(f"zfs create zones/{OLD}").ok()
    standin_host.run(f"zfs snapshot zones/{OLD}@final").ok()
    standin_host.run("zfs create zones/cores").ok()
    standin_host.run("mkdir -p /var/run /root/images").ok()
    with standin_host.edit() as state:
        state["nictags"]["corvel0"] = {"local": True}
    tags = {"data_format_version": 1, "role_data_formats": {"dorvad": {"version": 2, "min_read": 1}}}
    manifest = {"name": "corvel-platform", "uuid": NEW, "version": "20260301", "tags": tags}
    standin_host.write("/root/images/corvel-platform.json", json.dumps(manifest))
    standin_host.write("/root/images/corvel-platform.zfs.gz", tarball({"root/etc/motd": "new\n"}))
    standin_host.write("/root/images/corvelagent-2026.06.tar.gz",
                       tarball({"corvelagent/etc/version": "2026.06\n",
                              "corvelagent/smf/corvelagent.xml": AGENT_MANIFEST}))
    return standin_host


def zone(host, alias, n, metadata=None):
    payload = {"brand": "morlek-minimal", "uuid": uuid(n), "image_uuid": OLD, "alias": alias,
               "quota": 5, "customer_metadata": metadata or {},
               "nics": [{"nic_tag": "corvel0", "ip": f"192.168.250.{20 + n}",
                         "netmask": "255.255.255.0", "primary": True}]}
    host.guest(uuid(n), "provisioned")
    host.run([PROBE, "create"], input=json.dumps(payload)).ok()
    host.run(f"zfs create -o mountpoint=/zones/{uuid(n)}/cores zones/cores/{uuid(n)}").ok()
    return uuid(n)


def described(host, zone_uuid):
    lines = host.run([PROBE, "get", zone_uuid]).ok().out.splitlines()
    return dict(line.split("=", 1) for line in lines)


def corveladm(host, api_url, api, line):
    words = [CORVELADM, *line.split(), "--endpoint", api_url, "--api-key", api.token]
    return host.run(words, env={"HOME": "/root"}, timeout=300)


def test_all_plans_and_applies_every_component(host, api):
    url = host.reach(api)
    zones = {}
    for n, (alias, kind) in enumerate(ZONES.items()):
        metadata = {"corvel:portal_static_dir": "/opt/ui"} if alias == "corvel-portal0" else None
        zones[alias] = zone(host, alias, n, metadata)
        host.write(f"/zones/{zones[alias]}/root/data/version", "1\n")
        api.add("InfraZone", id=zones[alias], alias=alias, kind=kind, provenance="genesis",
                state="provisioning" if kind == "fdb" else "active", host_cn_uuid=uuid(99))

    run = corveladm(host, url, api, "update --all --image-dir /root/images --yes")
    assert run.code == 0, run.out + run.err
    out = run.out.splitlines()
    assert out[:2] == ["  *** using local images from /root/images (channel bypassed) ***",
                       "== corveladm update (apply) =="]
    planned = [line.split(":")[0].strip() for line in out if line.endswith(": update available")]
    assert planned == ["corveld", "corvelagent", "fdb", "clickhouse", "booter", "dnsedge",
                       "portal", "dorvad"]
    assert "  vivevozavo: not in --image-dir; skip" in out
    assert "  corveladm: not in --image-dir; skip" in out
    assert out.index("  dorvad: update available") < out.index("  corveladm: not in --image-dir; skip")
    assert ("  portal: will serve the image's UI instead of /opt/ui (clears "
            "corvel:portal_static_dir, reboots the zone)") in out
    assert "  portal: serving the image's UI instead of /opt/ui" in out
    assert "  dorvad: reprovisioned 2 dorvad zone(s) -> " + NEW + " (stamp 20260301)" in out
    assert out[-1] == "== done: 9 updated, 0 error(s) =="

    for alias, zone_uuid in zones.items():
        assert described(host, zone_uuid)["image_uuid"] == NEW, alias
    portal = json.loads(described(host, zones["corvel-portal0"])["customer_metadata"])
    assert portal["corvel:portal_static_dir"] == ""
    registered = {call.params["zone_uuid"]: call.json for call in api.calls("infra_zone_register")}
    assert set(registered) == set(zones.values()) - {zones["corvel-dorvad0"], zones["corvel-dorvad1"]}
    fdb = registered[zones["corvel-fdb0"]]
    assert (fdb["image_uuid"], fdb["image_stamp"], fdb["host_cn_uuid"]) == (NEW, "20260301", uuid(99))
    assert "initial_state" not in fdb
    assert host.path("/opt/corvel/corvelagent/etc/version").read_text() == "2026.06\n"

    api.forget_calls()
    again = corveladm(host, url, api, "update --all --image-dir /root/images --check")
    assert again.code == 0, again
    assert again.out.splitlines()[-1] == "== check: 0 update(s) available, 0 error(s) =="
    assert not api.changes()


def test_a_reprovision_is_not_made_unasked(host, api):
    url = host.reach(api)
    portal = zone(host, "corvel-portal0", 1, {"corvel:portal_static_dir": "/opt/ui"})
    run = corveladm(host, url, api, "update portal --image-dir /root/images")
    assert run.code == 2 and "--yes" in run.err, run
    assert run.out.splitlines()[-1] == ("  portal: will serve the image's UI instead of /opt/ui "
                                        "(clears corvel:portal_static_dir, reboots the zone)")
    assert described(host, portal)["image_uuid"] == OLD
    assert "install" not in [call["argv"][0] for call in host.calls("pelvo")]
    assert not api.changes()


def test_every_founder_component_is_refused_while_the_pivot_is_unfinished(host, api):
    url = host.reach(api)
    for n, alias in enumerate(("corvel-fdb0", "corvel-fdb1", "corvel-corveld", "corvel-corveld1")):
        zone(host, alias, n)
    hint = "re-run `corveladm setup bootstrap` to finish it, then update"
    for line in ("update fdb", "update corveld --image-dir /root/images",
                 "update ui --image-dir /root/images", "update --all --image-dir /root/images",
                 "update corvel-fdb0 --in-cluster"):
        run = corveladm(host, url, api, line)
        assert run.code == 1 and hint in run.err, run
        assert "(corvel-fdb0 and corvel-fdb1; corvel-corveld and corvel-corveld1 both exist)" in run.err
    assert not api.calls()


def test_fdb_alone_is_rolled_by_the_control_plane(host, api):
    url = host.reach(api)
    api.state.operation_course = ["running", "succeeded"]
    for alias, image in (("corvel-fdb2", NEW), ("corvel-fdb1", None), ("corvel-fdb0", OLD)):
        api.add("InfraZone", alias=alias, kind="fdb", state="active", image_uuid=image)
    api.add("InfraZone", alias="corvel-fdb9", kind="fdb", state="retiring")

    check = corveladm(host, url, api, "update fdb --image-dir /root/images --check")
    assert check.code == 0, check
    assert check.out.splitlines() == [
        "== corveladm update fdb (check; managed roll) ==",
        f"  fdb: corvel-fdb0 will roll image {OLD} -> {NEW} (stamp 20260301)",
        f"  fdb: corvel-fdb1 will roll image (unrecorded) -> {NEW} (stamp 20260301)",
        f"  fdb: corvel-fdb2 recorded on image {NEW} already",
        "== check: 2 fdb member(s) recorded off the candidate image ==",
    ]
    assert not api.changes()

    run = corveladm(host, url, api, "update fdb --image-dir /root/images --yes")
    assert run.code == 0, run.out + run.err
    started = api.call("fdb_update")
    assert started.json == {"data_format_min_read": 1, "image_stamp": "20260301", "image_uuid": NEW}
    operation = api.one("OperationDetail")["id"]
    assert run.out.splitlines()[-4:] == [
        f"  fdb: update operation {operation} accepted",
        f"  operation {operation}: running",
        f"  operation {operation}: succeeded",
        "== done: FoundationDB members updated ==",
    ]
    assert not host.calls("pelvo")
    assert {call["argv"][0] for call in host.calls("zoneadm")} == {"list"}


def test_object_storage_zones_need_the_image_s_contract(host, api):
    url = host.reach(api)
    manifest = {"name": "corvel-platform", "uuid": NEW, "version": "20260301",
                "tags": {"data_format_version": 1}}
    host.write("/root/images/corvel-platform.json", json.dumps(manifest))
    run = corveladm(host, url, api, "update dorvad --image-dir /root/images")
    assert run.code == 1, run
    assert (f"  dorvad: ERROR corvel-platform image {NEW} has no `role_data_formats.dorvad` "
            "contract; refusing automated Dorvad update") in run.err
    assert run.out.splitlines()[-1] == "== done: 0 updated, 1 error(s) =="
    assert "1 component(s) failed to update" in run.err
