"""`setup apply`, `bootstrap` and `destroy` on the headnode, run in the stand-in host: what they
find there from an earlier run, what they print, and that a dry run only reads."""

import gzip
import json
import tomllib

import pytest

from harness.program import BIN
from standins.admin.intent import commit_intent
from standins.admin.settings import add_setting

CORVELADM = str(BIN / "corveladm")
PROBE = str(BIN / "zone-engine-probe")
IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
FDBCLI = ["/opt/fdb/bin/fdbcli", "-C", "/etc/fdb/fdb.cluster", "--timeout", "15", "--exec",
          "'getrangekeys identity/ identity0 1'"]
DRY_RUN_DONE = ["", "== dry run complete — nothing was changed =="]

# What setup may run while it only looks.
READS = {
    ("prtconf", "-m"), ("route", "-n get default"), ("quarn", "list -H -o nics.0.ip,nics.1.ip"),
    ("ipadm", "show-addr -p -o addr"), ("zlogin", "cat"), ("zlogin", "fdbcli"), ("quarn", "get"),
    ("zoneadm", "list -cp"), ("zoneadm", "list -p"), ("zonecfg", "export"), ("svcs", "-H -o state"),
    ("dladm", "show-vnic"), ("ipadm", "show-addr"), ("zelnar", "exists"), ("pelvo", "list"),
    ("zfs", "get"), ("zfs", "list"),
}


def uuid(n):
    return f"5b1e3a0c-7f2d-4c55-9a7e-{n:012}"


@pytest.fixture
def host(standin_host):
    """A headnode with its pool, the zone image, and a folder of built artifacts at /root/images."""
    standin_host.run("zpool create -f zones c1t0d0").ok()
    standin_host.run(f"zfs create zones/{IMAGE}").ok()
    standin_host.run(f"zfs snapshot zones/{IMAGE}@final").ok()
    standin_host.run("mkdir -p /var/run /root/images").ok()
    with standin_host.edit() as state:
        state["nictags"]["corvel0"] = {"local": True}
    manifest = {"name": "corvel-platform", "uuid": IMAGE, "version": "20260101",
                "tags": {"data_format_version": 1}}
    standin_host.write("/root/images/corvel-platform.json", json.dumps(manifest))
    standin_host.write("/root/images/corvel-platform.zfs.gz", gzip.compress(b"root"))
    standin_host.write("/root/images/corvelagent-20260101.tar.gz", gzip.compress(b"agent"))
    return standin_host


def corveladm(host, line, env=None, **options):
    return host.run([CORVELADM, *line.split()], env={"HOME": "/root", **(env or {})}, **options)


def zone(host, alias, n, ip="192.168.250.20", metadata=None):
    """A zone of an earlier run, its NIC on the etherstub."""
    payload = {"brand": "morlek-minimal", "uuid": uuid(n), "image_uuid": IMAGE, "alias": alias,
               "quota": 5, "customer_metadata": metadata or {},
               "nics": [{"nic_tag": "corvel0", "ip": ip, "netmask": "255.255.255.0",
                         "primary": True}]}
    host.guest(uuid(n), "provisioned")
    host.run([PROBE, "create"], input=json.dumps(payload)).ok()
    return uuid(n)


def looking(host, line, **options):
    """Runs a command that must only read the host, and checks that it did."""
    before = len(host.calls())
    state = host.state()
    run = corveladm(host, line, **options)
    for call in host.calls()[before:]:
        words = " ".join(call["argv"])
        assert any(call["tool"] == tool and part in words for tool, part in READS), call
    assert host.state() == state
    return run


def test_a_dry_run_from_flags_previews_the_zones(host):
    line = "setup apply --dry-run --image-dir /root/images --corveld-memory 6"
    run = looking(host, f"{line} --insecure-issuer").ok()
    assert run.lines[:8] == [
        "== corveladm setup: single-node headnode bring-up ==",
        "  profile=poc  control=etherstub corvel0 (GZ 192.168.250.1)",
        "  corvel-fdb0       2G mem · 20G disk   192.168.250.2",
        "  corvel-corveld    6G mem · 20G disk   192.168.250.10  (+admin UI)",
        "                    admin UI/API reachable on nic_tag admin (dhcp lease)",
        "  corvel-clickhouse 8G mem · 40G disk   192.168.250.11",
        "  *** DRY RUN — printing payloads, mutating nothing ***",
        "  *** using local images from /root/images (channel bypassed) ***",
    ]
    assert run.lines[-8:] == [
        "plan: 12 to create, 0 to change, 0 to destroy",
        "  (the D6 founder pivot is not simulated; it always runs on apply)",
        "",
        "== converge preview ==",
        "  post-pivot survivor control plane: converge would talk to http://192.168.250.4:8080",
        "  converge would run (each step re-entrant, via the control plane): repoint heal, "
        "clickhouse zone + wiring, dnsedge + DNS qualification + certificate re-proof, dorvad + "
        "storage registration, booter + boot policy",
        *DRY_RUN_DONE,
    ]
    # A plaintext issuer on the founder's own address dies with the pivot; it must be accepted.
    refused = looking(host, line).fails(1, "this bring-up declares no DNS, so the issuer can only "
                                           "name the founder's own address, and the founder pivot "
                                           "destroys that")
    assert refused.out == ""


PROFILE = """\
# A lab that keeps its objects.
profile = "poc"
nic_tag = "lab"
corveld_admin_ip = "10.20.0.5"
fdb_memory_gb = 4
with_dorvad = true
dorvad_nodes = 3
with_clickhouse = false
channel = 'stable'
"""


def test_a_dry_run_from_a_profile_places_the_object_store(host):
    host.write("/root/setup.toml", PROFILE)
    wanted = tomllib.loads(PROFILE)
    line = "setup apply --dry-run --image-dir /root/images --config /root/setup.toml --insecure-issuer"
    lines = looking(host, line).ok().lines
    assert f"  corvel-fdb0       {wanted['fdb_memory_gb']}G mem · 20G disk   192.168.250.2" in lines
    assert ("                    admin UI/API reachable on nic_tag lab (10.20.0.5)") in lines
    assert not any(line.startswith("  corvel-clickhouse") for line in lines)
    # .1, .2 and .10 are taken by the global zone, FoundationDB and corveld.
    assert ("  corvel-dorvad     4G mem · 100G disk   3 node(s) RF=3  "
            "192.168.250.3, 192.168.250.4, 192.168.250.5") in lines

    host.write("/root/setup.toml", PROFILE + "fdb_memory = 4\n")
    corveladm(host, line).fails(1, "parsing /root/setup.toml", "line 10, column 1",
                                "unknown field `fdb_memory`")
    with pytest.raises(tomllib.TOMLDecodeError):
        tomllib.loads(PROFILE + "nic_tag = 'other'\n")
    host.write("/root/setup.toml", PROFILE + "nic_tag = 'other'\n")
    corveladm(host, line).fails(1, "parsing /root/setup.toml")


# Profiles that TOML spells in other ways; each reads as tomllib reads it, or is refused.
PROFILES = [
    "fdb_disk_gb = 1_000\nfdb_memory_gb = +3",
    "fdb_disk_gb = 30 # the data\n\n[dummy]\n",
    "dorvad_ips = [\n  '192.168.250.40',\n  \"192.168.250.41\",\n  '192.168.250.42',\n]\n"
    "with_dorvad = true",
    'nic_tag = """\nlab"""\ncorveld_admin_ip = "10.0.0.9"',
    "fdb_disk_gb = 0x10",
    "fdb_disk_gb = 30\nfdb_disk_gb = 31",
    "fdb_disk_gb = -5",
    "fdb_disk_gb = 2.5",
    "with_dorvad = 'yes'",
]


@pytest.mark.parametrize("text", PROFILES)
def test_a_profile_reads_as_toml_says(host, text):
    host.write("/root/setup.toml", text)
    run = corveladm(host, "setup apply --dry-run --image-dir /root/images --config /root/setup.toml --insecure-issuer")
    try:
        wanted = tomllib.loads(text)
    except tomllib.TOMLDecodeError:
        run.fails(1, "parsing /root/setup.toml", "TOML parse error at line")
        return
    keys = {"fdb_disk_gb", "fdb_memory_gb", "dorvad_ips", "with_dorvad", "nic_tag", "corveld_admin_ip"}
    sound = set(wanted) <= keys and all(
        isinstance(value, int) and not isinstance(value, bool) and value >= 0
        for key, value in wanted.items() if key.endswith("_gb")
    ) and isinstance(wanted.get("with_dorvad", True), bool)
    if not sound:
        run.fails(1, "parsing /root/setup.toml")
        return
    lines = run.ok().lines
    disk, memory = wanted.get("fdb_disk_gb", 20), wanted.get("fdb_memory_gb", 2)
    assert f"  corvel-fdb0       {memory}G mem · {disk}G disk   192.168.250.2" in lines
    if "dorvad_ips" in wanted:
        assert lines[6].endswith("3 node(s) RF=3  " + ", ".join(wanted["dorvad_ips"]))
    if "nic_tag" in wanted:
        assert (f"                    admin UI/API reachable on nic_tag {wanted['nic_tag']} "
                f"({wanted['corveld_admin_ip']})") in lines


def test_a_dry_run_from_answers_only_reads(host):
    for name in ("answers", "facts"):
        host.write(f"/root/{name}.json", (BIN.parents[2] / f"examples/single-node/{name}.json")
                   .read_text())
    run = looking(host, "setup apply --answers /root/answers.json --facts /root/facts.json "
                        "--dry-run").ok()
    assert "answers resolved cleanly (dry run) — no changes made." in run.out


def test_a_rerun_adopts_what_an_interrupted_genesis_left(host):
    fdb = zone(host, "corvel-fdb0", 1, "192.168.250.2")
    host.zlogin(fdb, ["cat", "/etc/fdb/fdb.cluster"],
                stdout="corvel:k3y@192.168.250.2:4500,192.168.250.3:4501:tls\n")
    dorvad = zone(host, "corvel-dorvad0", 3, "192.168.250.12")
    host.zlogin(dorvad, ["cat", "/data/etc/dorvad/cap-token.key"], stdout="key\n")
    host.zlogin(dorvad, ["cat", "/data/etc/dorvad/secrets.env"],
                stdout="DORVAD_ADMIN_TOKEN=t\nDORVAD_ROOT_ACCESS_KEY_ID=AKIA1\n"
                       "DORVAD_ROOT_SECRET_ACCESS_KEY=s\n")

    # The database is there but cannot be read, and no corveld zone carries the identity secret.
    host.zlogin(fdb, FDBCLI, stdout="ERROR: Database unavailable\n", code=1)
    line = "setup apply --dry-run --image-dir /root/images --with-dorvad --insecure-issuer"
    run = looking(host, line).fails(1, "checking corvel-fdb0 for a durable duzazadov store",
                                    f"corvel-fdb0 ({fdb}) exists and its identity keyspace could "
                                    "not be read", "ERROR: Database unavailable")
    assert run.out == ""

    zone(host, "corvel-corveld", 2, "192.168.250.10",
         {"corvel:duzazadov_admin_client_secret": "identity"})
    probes = len(host.calls("zlogin"))
    run = looking(host, line, env={"CORVELADM_LOG": "debug"}).ok()
    assert "  corvel-fdb0       2G mem · 20G disk   192.168.250.2,192.168.250.3:4501:tls" in run.lines
    assert "  corvel-dorvad     4G mem · 100G disk   1 node(s) RF=1  192.168.250.12" in run.lines
    read = [call["argv"][1:] for call in host.calls("zlogin")[probes:]]
    assert read == [["cat", "/etc/fdb/fdb.cluster"], ["cat", "/data/etc/dorvad/secrets.env"],
                    ["cat", "/data/etc/dorvad/cap-token.key"]]
    for secret in ("k3y", "identity", "AKIA1", "DORVAD"):
        assert secret not in run.out + run.err, run.err[-300:]
    assert "DEBUG" in run.err or "debug" in run.err, run.err[:300]


def test_genesis_is_not_run_again_over_a_pivot(host):
    replacement = zone(host, "corvel-fdb1", 5, "192.168.250.30")
    host.zlogin(replacement, FDBCLI, stdout="Range limited to 1 keys\n")
    line = "setup bootstrap --image-dir /root/images --insecure-issuer"
    run = looking(host, f"{line} --dry-run").ok()
    assert ("WARNING: pivot descendant zones present (corvel-fdb1); a non-dry-run bootstrap will "
            "refuse this state") in run.lines
    assert run.lines[-2:] == DRY_RUN_DONE
    looking(host, line).fails(1, "refusing to re-run genesis: pivot descendant zone(s) corvel-fdb1 "
                                 "exist without both founder zones")

    zone(host, "corvel-corveld1", 6, "192.168.250.31")
    founder = zone(host, "corvel-fdb0", 1, "192.168.250.2")
    for path in ("/etc/fdb/fdb.cluster", "/data/etc/fdb/fdb.cluster"):
        host.zlogin(founder, ["cat", path], stderr="cat: cannot open\n", code=1)
    zone(host, "corvel-corveld", 2, "192.168.250.10")
    run = looking(host, f"{line} --dry-run").ok()
    assert ("  incomplete founder pivot: both replacements and both founders exist; bootstrap will "
            "verify the replacements and resume retirement") in run.lines


def test_a_real_run_needs_the_global_zone_agent(host):
    host.run("rm /root/images/corvelagent-20260101.tar.gz").ok()
    looking(host, "setup bootstrap --dry-run --image-dir /root/images --insecure-issuer").ok()
    looking(host, "setup apply --image-dir /root/images --insecure-issuer").fails(
        1, "no corvelagent in --image-dir /root/images: the D6 founder pivot cannot run")
    host.run("rm /root/images/corvel-platform.json").ok()
    looking(host, "setup converge --dry-run --image-dir /root/images").fails(
        1, "required image `corvel-platform` was not found in --image-dir /root/images")


@pytest.fixture
def control_plane(api, host):
    return host.serve_control_plane(api)


def test_converge_follows_the_cluster(host, control_plane):
    add_setting(control_plane, "channel.upstream_url", "http://127.0.0.1:9/edge.json")
    run = looking(host, "setup converge --dry-run").fails(1, "resolve the release channel for "
                                                              "converge; a cluster installed from")
    assert run.out.splitlines()[:2] == [
        "  channel http://127.0.0.1:9/edge.json  (cluster config channel.upstream_url)",
        "== corveladm setup: intent convergence ==",
    ]
    assert control_plane.calls("cluster_intent_view")

    # Named artifacts leave the cluster's channel unread, and the other phases ask nothing.
    control_plane.forget_calls()
    run = looking(host, "setup converge --dry-run --image-dir /root/images").ok()
    assert run.lines[0] == "== corveladm setup: intent convergence =="
    assert not control_plane.calls("config_view")
    control_plane.forget_calls()
    for phase in ("apply", "bootstrap"):
        looking(host, f"setup {phase} --dry-run --image-dir /root/images --insecure-issuer").ok()
    assert not control_plane.calls()

    control_plane.fail("cluster_intent_view", 500, "store down")
    looking(host, "setup converge --dry-run --image-dir /root/images").fails(
        1, "setup converge could not consult the control plane for the committed answers: read the "
        "committed cluster intent (", "store down", "pass --answers <file> (the committed document)")


def test_converge_works_from_the_committed_answers(host, control_plane):
    answers = json.loads((BIN.parents[2] / "examples/single-node/answers.json").read_text())
    commit_intent(control_plane, answers)
    # The stand-in's own facts leave a finding that blocks; the label names where to mend it.
    run = corveladm(host, "setup converge --dry-run --image-dir /root/images")
    run.fails(1, "resolve them in the committed cluster intent (revision 1) before this plan")
    fingerprint = control_plane.one("ClusterIntent")["answers_fingerprint"]
    assert run.out.startswith(
        f"  converging from the committed cluster intent: revision 1 ({fingerprint}) via http://")


def genesis(host):
    """What a genesis leaves: the network, its boot service, the zones, the agent."""
    host.run("dladm create-vnic -t -l corvel0 cpgz0").ok()
    host.run("ipadm create-addr -t -T static -a 192.168.250.1/24 cpgz0/v4").ok()
    host.run("mkdir -p /opt/corvel/corvel-gz-vnic/bin /var/lib/corvelagent").ok()
    host.write("/opt/corvel/corvel-gz-vnic/bin/corvel-gz-vnic", "#!/bin/bash\n")
    zone(host, "corvel-fdb0", 1, "192.168.250.2")
    zone(host, "corvel-corveld", 2, "192.168.250.10")
    zone(host, "corvel-fdb1", 3, "192.168.250.3")
    zone(host, "corvel-fdb3", 4, "192.168.250.4")


def test_destroy_lists_exactly_what_a_genesis_made(host):
    fresh = looking(host, "setup destroy --dry-run").ok()
    assert fresh.lines[-2:] == DRY_RUN_DONE

    genesis(host)
    lines = looking(host, "setup destroy --dry-run --yes").ok().lines
    removed, name = [], None
    for line in lines:
        if line and not line.startswith(" "):
            name = line
        elif line.startswith("  - ") and name:
            removed.append(name)
            name = None
    # In teardown order; corvel-fdb3 stands past the gap at corvel-fdb2.
    assert removed == [
        "directory:/var/lib/corvelagent",
        "zone:corvel-fdb1",
        "zone:corvel-corveld",
        "zone:corvel-fdb0",
        "file:/opt/corvel/corvel-gz-vnic/bin/corvel-gz-vnic",
        "addr:cpgz0/v4",
        "vnic:cpgz0",
        "etherstub:corvel0",
    ]
    assert "plan: 0 to create, 0 to change, 8 to destroy" in lines

    corveladm(host, "setup destroy").fails(1, "not a terminal", "destroy confirmation")
    assert len(host.state()["zones"]) == 4

    run = corveladm(host, "setup destroy --force").ok()
    assert run.lines[-1] == "teardown complete."
    assert [z["uuid"] for z in host.state()["zones"].values()] == [uuid(4)]
    assert not host.path("/opt/corvel/corvel-gz-vnic").exists()
    assert not host.path("/var/lib/corvelagent").exists()
    assert corveladm(host, "setup destroy --yes").ok().lines[-1] == "nothing to destroy."


# A value of each kind that the profile takes, made hostile; the run names the key.
HOSTILE_PROFILES = [
    ('netmask = "255.255.255.0;add attr;set name=x;end"', "netmask"),
    ('gateway = "10.0.0.1\\nINJ=1"', "gateway"),
    ('resolver = "10.0.0.2; reboot"', "resolver"),
    ('fdb_ip = "192.168.250.2\\n"', "fdb_ip"),
    ('corveld_ip = "$(id)"', "corveld_ip"),
    ('corveld_admin_ip = "10.0.0.9 "', "corveld_admin_ip"),
    ('booter_ip = "10.0.0.10;"', "booter_ip"),
    ('clickhouse_ip = "10.0.0.11\\r"', "clickhouse_ip"),
    ('dorvad_ips = ["10.0.0.12", "10.0.0.13;x", "10.0.0.14"]\nwith_dorvad = true', "dorvad_ips"),
    ('nic_tag = "lab\\nINJ=1"', "nic_tag"),
    ('controller_nic_tag = "vlan;1"', "controller_nic_tag"),
    ('channel = "../../x"', "channel"),
    ('channel = "x?y=1#"', "channel"),
    ("fdb_memory_gb = 0", "fdb_memory_gb"),
    ("fdb_memory_gb = 18014398509481984", "fdb_memory_gb"),
    ("corveld_memory_gb = 9223372036854775807", "corveld_memory_gb"),
    ("fdb_disk_gb = 0", "fdb_disk_gb"),
    # NIC tags that a platform tool would read as an option or a path, or could not keep.
    ('nic_tag = "-x"', "nic_tag"),
    ('nic_tag = "--help"', "nic_tag"),
    ('nic_tag = "."', "nic_tag"),
    ('nic_tag = ".."', "nic_tag"),
    ('controller_nic_tag = "-x"', "controller_nic_tag"),
    (f'nic_tag = "{"a" * 102400}"', "nic_tag"),
    # Addresses that are IPv4 but that no zone or machine could have.
    ('fdb_ip = "192.168.250.1"', "fdb_ip"),
    ('fdb_ip = "10.0.0.5"', "fdb_ip"),
    ('fdb_ip = "192.168.250.30"\nclickhouse_ip = "192.168.250.30"', "clickhouse_ip"),
    ('booter_ip = "192.168.250.10"\nwith_booter = true', "booter_ip"),
    ('dorvad_ips = ["192.168.250.11"]\nwith_dorvad = true', "dorvad_ips"),
    ('corveld_admin_ip = "10.20.0.1"\ngateway = "10.20.0.1"', "gateway"),
    ('corveld_admin_ip = "10.20.0.0"', "corveld_admin_ip"),
    ('corveld_admin_ip = "10.20.0.5"\ngateway = "10.30.0.1"', "gateway"),
    ('netmask = "0.0.0.0"', "netmask"),
    ('netmask = "255.255.255.255"', "netmask"),
    ('resolver = "0.0.0.0"', "resolver"),
    ('resolver = "255.255.255.255"', "resolver"),
    ('resolver = "127.0.0.1"', "resolver"),
    ('controller_nic_tag = "vlan7"\ncorveld_ip = "10.1.0.5"\nfdb_ip = "10.2.0.5"', "fdb_ip"),
    ('controller_nic_tag = "vlan7"\ncorveld_ip = "10.1.0.0"\nfdb_ip = "10.1.0.6"', "corveld_ip"),
    # The built-in addresses that the run gives the database and the object store.
    ('clickhouse_ip = "192.168.250.2"', "clickhouse_ip"),
    ('clickhouse_ip = "192.168.250.12"\nwith_dorvad = true', "clickhouse_ip"),
    # One database address with a port, which would become its zone's IP.
    ('fdb_ip = "192.168.250.1:4500"', "fdb_ip"),
    # A gateway for the admin NIC's lease.
    ('gateway = "0.0.0.0"', "gateway"),
    ('gateway = "127.0.0.1"', "gateway"),
]


@pytest.mark.parametrize("text, key", HOSTILE_PROFILES)
def test_a_hostile_profile_value_is_refused_before_the_host_is_touched(host, text, key):
    host.write("/root/setup.toml", text + "\n")
    before = len(host.calls())
    line = "setup bootstrap --image-dir /root/images --config /root/setup.toml --insecure-issuer"
    for run in (corveladm(host, f"{line} --dry-run"), corveladm(host, f"{line} --yes")):
        run.fails(1, "profile /root/setup.toml", f"{key} ")
        assert "\nINJ" not in run.err and "\r" not in run.err
        assert len(run.err) < 1000
    assert len(host.calls()) == before


def test_a_single_node_without_its_admin_cidr_is_refused_before_the_host_is_touched(host):
    answers = json.loads((BIN.parents[2] / "examples/single-node/answers.json").read_text())
    del answers["datacenter"]["networks"]["admin"]["cidr"]
    host.write("/root/answers.json", json.dumps(answers))
    host.write("/root/facts.json", (BIN.parents[2] / "examples/single-node/facts.json").read_text())
    before = len(host.calls())
    for line in ("bootstrap --dry-run", "apply --dry-run", "bootstrap --yes"):
        run = corveladm(host, f"setup {line} --answers /root/answers.json --facts /root/facts.json")
        run.fails(1, "1 blocking finding(s) above")
        assert "error    network/host-private-cidr-missing  @/datacenter/networks/admin/cidr" in run.out
    assert len(host.calls()) == before
