"""fdb tls preflight, cutover and revert, in the stand-in host: two members, one here and one on a
compute node reached over ssh, and four consumers. The zones' cat, tee, find, test and openssl
are the real programs, run on each zone's root; fdbcli answers with the status that a test gives."""

import json
import os
import subprocess

import pytest

from harness.program import BIN

CORVELADM = str(BIN / "corveladm")
FDBCLI = ["/opt/fdb/bin/fdbcli", "-C", "/etc/fdb/fdb.cluster", "--timeout", "10", "--exec",
          "'status json'"]
IN_ZONE = ["/usr/bin/cat", "/usr/bin/tee", "/usr/bin/find", "/usr/bin/test", "/usr/bin/openssl"]

HERE, NODE = "5f0c1e52-7a43-4b8e-9d16-2c7b90e4a1d3", "6a1d2e3f-0000-4000-8000-0000000000c2"
NODE_IP = "10.0.0.22"
FDB0, FDB1 = "5b1e3a0c-7f2d-4c55-9a7e-000000000001", "5b1e3a0c-7f2d-4c55-9a7e-000000000002"
CORVELD, DORVAD = "5b1e3a0c-7f2d-4c55-9a7e-0000000000c1", "5b1e3a0c-7f2d-4c55-9a7e-0000000000c2"
NOTIFYD, DORVAFS = "5b1e3a0c-7f2d-4c55-9a7e-0000000000c3", "5b1e3a0c-7f2d-4c55-9a7e-0000000000c4"
LOCAL = {FDB0: "corvel-fdb0", CORVELD: "corvel-corveld0", DORVAD: "corvel-dorvad0"}
REMOTE = {FDB1: "corvel-fdb1", NOTIFYD: "corvel-notifyd0", DORVAFS: "corvel-dorvafs-master0"}

PLAIN = "10.0.0.3:4500,10.0.0.4:4500"
TLS = "10.0.0.3:4501:tls,10.0.0.4:4501:tls"
CLUSTER_FILE = "/data/etc/fdb/fdb.cluster"


def status(port="4501:tls", connection=True, tolerance=1, available=True):
    cluster = {
        "data": {"state": {"healthy": True, "name": "healthy"}},
        "fault_tolerance": {"max_zone_failures_without_losing_availability": tolerance},
        "recovery_state": {"name": "fully_recovered"},
        "processes": {"a": {"address": f"10.0.0.3:{port}"}, "b": {"address": f"10.0.0.4:{port}"}},
        "clients": {"count": 4},
    }
    if connection:
        cluster["connection_string"] = f"corvel:abc123@10.0.0.3:{port},10.0.0.4:{port}"
    return json.dumps({
        "client": {"database_status": {"available": available},
                   "coordinators": {"coordinators": [{"address": f"10.0.0.3:{port}"},
                                                     {"address": f"10.0.0.4:{port}"}]}},
        "cluster": cluster,
    })


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    """A data center's CA and transport certificates, made by openssl."""
    folder = tmp_path_factory.mktemp("certificates")

    def openssl(*words):
        subprocess.run(["openssl", *words], cwd=folder, check=True, capture_output=True)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-subj", "/CN=dc-ca",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    made = {}
    for name, usage, names in [("good", "serverAuth,clientAuth", "DNS:fdb.dc.example"),
                               ("server-only", "serverAuth", "DNS:fdb.dc.example"),
                               ("no-san", "serverAuth,clientAuth", "DNS:db.dc.example")]:
        (folder / f"{name}.cnf").write_text(
            f"extendedKeyUsage={usage}\nsubjectAltName={names}\nkeyUsage=digitalSignature\n")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", "/CN=fdb")
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", f"{name}.pem", "-days", "30", "-extfile", f"{name}.cnf")
        made[name] = (folder / f"{name}.pem").read_text()
    made["anchors"] = (folder / "ca.pem").read_text()
    return made


def configure(host, uuid, alias):
    host.run(["zonecfg", "-z", uuid, "-f", "-"],
             input=f"create -b\nset zonepath=/zones/{uuid}\nset brand=joyent\nset uuid={uuid}\n"
             f'add attr; set name=alias; set type=string; set value="{alias}"; end\n').ok()


def zone_file(host, zone, path, text):
    host.write(f"/zones/{zone}/root{path}", text)


def read_zone_file(host, zone, path):
    return host.path(f"/zones/{zone}/root{path}").read_text()


def metadata(host, zone):
    return host.state()["quarn"].get(zone, {}).get("customer_metadata", {})


@pytest.fixture
def dc(standin_host, api, certificates):
    host = standin_host
    host.add_disk("c1t0d0")
    host.run("zpool create -f zones c1t0d0").ok()
    for zone, alias in LOCAL.items():
        configure(host, zone, alias)
    with host.edit() as state:
        for zone in REMOTE:
            state["quarn"][zone] = {}
    for zone in [*LOCAL, *REMOTE]:
        node = NODE_IP if zone in REMOTE else None
        for program in IN_ZONE:
            host.zlogin(zone, [program], prefix=True, real=True, node=node)
    for member in (FDB0, FDB1):
        node = NODE_IP if member in REMOTE else None
        host.zlogin(member, ["/usr/sbin/svcadm"], prefix=True, node=node)
        zone_file(host, member, "/data/tls/chain.pem", certificates["good"])
        zone_file(host, member, "/data/tls/anchors.pem", certificates["anchors"])
        zone_file(host, member, CLUSTER_FILE, f"corvel:abc123@{PLAIN}\n")
    for consumer in (CORVELD, DORVAD, NOTIFYD, DORVAFS):
        zone_file(host, consumer, "/data/fdb-tls/chain.pem", certificates["good"])
    # Two files in the control plane's zone, a comment in dorvad's, only /etc/fdb in notifyd's,
    # and none in dorvafs-master's.
    zone_file(host, CORVELD, "/data/etc/fdb/fdb.cluster", f"corvel:abc123@{PLAIN}\n")
    zone_file(host, CORVELD, "/etc/fdb/fdb.cluster", f"corvel:abc123@{PLAIN}")
    zone_file(host, DORVAD, "/data/etc/svc/fdb.cluster",
              f"# written at setup\r\ncorvel:abc123@{PLAIN}\r\n")
    zone_file(host, NOTIFYD, "/etc/fdb/fdb.cluster", f"corvel:abc123@{PLAIN}\n")

    # The registry, over the socket of a control-plane zone of this host, read two at a time.
    host.serve_control_plane(api)
    api.page_size = 2
    api.add("CnView", server_uuid=HERE, hostname="head", admin_ip="10.0.0.21")
    api.add("CnView", server_uuid=NODE, hostname="cn-2", admin_ip=NODE_IP)
    registry = [
        (FDB1, "corvel-fdb1", "fdb", NODE, "10.0.0.4"),
        (FDB0, "corvel-fdb0", "fdb", HERE, "10.0.0.3"),
        (DORVAFS, "corvel-dorvafs-master0", "dorvafs_master", NODE, None),
        (NOTIFYD, "corvel-notifyd0", "notifyd", NODE, None),
        (DORVAD, "corvel-dorvad0", "dorvad", HERE, None),
        (CORVELD, "corvel-corveld0", "corveld", HERE, None),
    ]
    for zone, alias, kind, cn, ip in registry:
        fields = {"control_ip": ip} if ip else {}
        api.add("InfraZone", id=zone, alias=alias, kind=kind, state="active", host_cn_uuid=cn,
                **fields)
    api.add("InfraZone", alias="corvel-fdb2", kind="fdb", state="provisioning", host_cn_uuid=NODE)
    api.add("InfraZone", alias="corvel-booter0", kind="booter", state="active", host_cn_uuid=HERE)
    return host


def corveladm(host, line, **options):
    return host.run([CORVELADM, *line.split()], env={"HOME": "/root"}, **options)


def answer_status(host, document):
    host.zlogin(FDB0, FDBCLI, stdout=document)


def snapshot_of(run):
    line = next(line for line in run.err.splitlines() if "topology snapshot:" in line)
    return line.split()[2]


def test_preflight_shows_the_topology_of_every_page(dc):
    view = corveladm(dc, "fdb tls preflight -j").ok().json
    assert view == {
        "members": [
            {"zone": FDB0, "alias": "corvel-fdb0", "control_ip": "10.0.0.3", "location": "local"},
            {"zone": FDB1, "alias": "corvel-fdb1", "control_ip": "10.0.0.4", "location": NODE_IP},
        ],
        "consumers": [
            {"zone": CORVELD, "alias": "corvel-corveld0", "role": "corveld", "location": "local"},
            {"zone": DORVAD, "alias": "corvel-dorvad0", "role": "dorvad", "location": "local"},
            {"zone": NOTIFYD, "alias": "corvel-notifyd0", "role": "notifyd", "location": NODE_IP},
            {"zone": DORVAFS, "alias": "corvel-dorvafs-master0", "role": "dorvafs-master",
             "location": NODE_IP},
        ],
        "tls_coordinators": ["10.0.0.3:4501:tls", "10.0.0.4:4501:tls"],
        "plain_coordinators": ["10.0.0.3:4500", "10.0.0.4:4500"],
    }
    assert not dc.calls("zlogin")


def test_preflight_counts_each_blocker_once(dc, certificates):
    answer_status(dc, status(port="4500", tolerance=0, available=False))
    zone_file(dc, FDB0, "/data/tls/chain.pem", certificates["server-only"])
    zone_file(dc, FDB1, "/data/tls/chain.pem", certificates["no-san"])
    dc.path(f"/zones/{DORVAD}/root/data/fdb-tls/chain.pem").unlink()
    run = corveladm(dc, "fdb tls preflight")
    run.fails(1, "preflight found 5 blocker(s); not ready for cutover")
    assert run.out.splitlines() == [
        "=== PREFLIGHT ===",
        "!! cluster not available",
        "!! fault tolerance is below 1",
        "   cluster: available=false data_healthy=true fault_tolerance=0 recovery=fully_recovered"
        " processes=2 clients=4",
        "!! member corvel-fdb0: no clientAuth EKU (pre-redesign wildcard?)",
        "!! member corvel-fdb1: no DNS:fdb.<apex> SAN",
        "   consumer corvel-corveld0 (corveld): /data/fdb-tls bundle present",
        "!! consumer corvel-dorvad0 (dorvad): no /data/fdb-tls/chain.pem",
        "   consumer corvel-notifyd0 (notifyd): /data/fdb-tls bundle present",
        "   consumer corvel-dorvafs-master0 (dorvafs-master): /data/fdb-tls bundle present",
        "=== PREFLIGHT: NOT READY (5 blocker(s)) ===",
    ]
    # The remote zones were reached over the node's ssh, and nothing was changed.
    assert all(call["argv"][-2] == f"root@{NODE_IP}" for call in dc.calls("ssh"))
    assert not dc.calls("quarn") or all(c["argv"][0] == "lookup" for c in dc.calls("quarn"))


def test_cutover_then_revert(dc, api):
    answer_status(dc, status())
    run = corveladm(dc, "fdb tls cutover --yes").ok()
    lines = run.out.splitlines()
    assert lines[lines.index("=== PREFLIGHT: READY ===") + 1:] == [
        "",
        "",
        "=== CUTOVER (brief full FDB outage) ===",
        ">> quiescing all members to TLS-only (outage starts)",
        ">> quiesce member corvel-fdb0 -> only",
        f"   rewrote {CLUSTER_FILE} in {FDB0} -> @{TLS}",
        ">> quiesce member corvel-fdb1 -> only",
        f"   rewrote {CLUSTER_FILE} in {FDB1} -> @{TLS}",
        ">> activating all members on TLS",
        ">> activate member corvel-fdb0",
        ">> activate member corvel-fdb1",
        ">> available after ~5s",
        ">> members on TLS; repointing consumers (files in place + durable metadata, no restart)",
        f">> consumer corvel-corveld0 (corveld): cluster files + metadata -> {TLS}",
        f"   rewrote /data/etc/fdb/fdb.cluster in {CORVELD} -> @{TLS}",
        f"   rewrote /etc/fdb/fdb.cluster in {CORVELD} -> @{TLS}",
        f">> consumer corvel-dorvad0 (dorvad): cluster files + metadata -> {TLS}",
        f"   rewrote /data/etc/svc/fdb.cluster in {DORVAD} -> @{TLS}",
        f">> consumer corvel-notifyd0 (notifyd): cluster files + metadata -> {TLS}",
        f"   rewrote /etc/fdb/fdb.cluster in {NOTIFYD} -> @{TLS}",
        f">> consumer corvel-dorvafs-master0 (dorvafs-master): cluster files + metadata -> {TLS}",
        "=== VERIFY ===",
        "   available=true data_healthy=true fault_tolerance=1 recovery=fully_recovered"
        " processes=2 clients=4",
        "=== VERIFY: uniform TLS-only, healthy, no client issues ===",
    ]
    for member in (FDB0, FDB1):
        assert read_zone_file(dc, member, CLUSTER_FILE) == f"corvel:abc123@{TLS}\n"
        assert metadata(dc, member) == {"corvel:fdb_tls": "only", "corvel:fdb_cluster_peers": TLS}
    assert read_zone_file(dc, CORVELD, "/etc/fdb/fdb.cluster") == f"corvel:abc123@{TLS}\n"
    assert read_zone_file(dc, DORVAD, "/data/etc/svc/fdb.cluster") == (
        f"# written at setup\ncorvel:abc123@{TLS}\n")
    for consumer in (CORVELD, DORVAD, NOTIFYD, DORVAFS):
        assert metadata(dc, consumer) == {"corvel:fdb_cluster_peers": TLS,
                                          "corvel:fdb_cluster_secret": "abc123"}
    svcadm = [call["argv"][2:] for call in dc.calls("zlogin")
              if call["argv"][1] == "/usr/sbin/svcadm"]
    assert svcadm == [[verb, "-s", "svc:/site/corvel-fdb:default"]
                      for verb in ("disable", "disable", "enable", "enable")]

    # Back to plaintext with the control plane down, from the snapshot that the cutover wrote.
    api.close()
    answer_status(dc, status(port="4500"))
    snapshot = snapshot_of(run)
    revert = corveladm(dc, f"fdb tls revert --yes --topology {snapshot}").ok()
    assert revert.err.splitlines()[0] == (
        f"   loading topology snapshot {snapshot} (corveld not consulted)")
    assert revert.out.splitlines()[-2:] == [
        "   available=true data_healthy=true fault_tolerance=1 recovery=fully_recovered"
        " processes=2 clients=4",
        "=== REVERT done ===",
    ]
    for member in (FDB0, FDB1):
        assert read_zone_file(dc, member, CLUSTER_FILE) == f"corvel:abc123@{PLAIN}\n"
        assert metadata(dc, member) == {"corvel:fdb_tls": "off", "corvel:fdb_cluster_peers": PLAIN}
    for path in ("/data/etc/fdb/fdb.cluster", "/etc/fdb/fdb.cluster"):
        assert read_zone_file(dc, CORVELD, path) == f"corvel:abc123@{PLAIN}\n"
    for consumer in (CORVELD, DORVAD, NOTIFYD, DORVAFS):
        assert metadata(dc, consumer) == {"corvel:fdb_cluster_peers": PLAIN,
                                          "corvel:fdb_cluster_secret": "abc123"}



def test_a_cutover_stopped_after_its_quiesce_is_reverted_from_its_snapshot(dc, api):
    answer_status(dc, status(connection=False))
    run = corveladm(dc, "fdb tls cutover --yes")
    run.fails(1, "cluster reported no connection string")
    assert read_zone_file(dc, FDB1, CLUSTER_FILE) == f"corvel:abc123@{TLS}\n"
    assert read_zone_file(dc, NOTIFYD, "/etc/fdb/fdb.cluster") == f"corvel:abc123@{PLAIN}\n"

    api.close()
    revert = corveladm(dc, f"fdb tls revert --yes --topology {snapshot_of(run)}").ok()
    assert revert.out.splitlines()[-1] == "=== REVERT done ==="
    for member in (FDB0, FDB1):
        assert read_zone_file(dc, member, CLUSTER_FILE) == f"corvel:abc123@{PLAIN}\n"
        assert metadata(dc, member)["corvel:fdb_tls"] == "off"
    # Without a cluster id the consumers' secret is left alone.
    assert metadata(dc, NOTIFYD) == {"corvel:fdb_cluster_peers": PLAIN}
    assert read_zone_file(dc, NOTIFYD, "/etc/fdb/fdb.cluster") == f"corvel:abc123@{PLAIN}\n"


def test_without_a_terminal_nothing_changes(dc):
    answer_status(dc, status())
    run = corveladm(dc, "fdb tls revert")
    run.fails(2, "read confirmation")
    assert not [call for call in dc.calls("zlogin") if "/usr/sbin/svcadm" in call["argv"]]
    assert not dc.calls("quarn") or all(c["argv"][0] == "lookup" for c in dc.calls("quarn"))


def test_a_snapshot_folder_planted_as_a_link_is_refused(dc):
    dc.run(["/bin/mkdir", "-p", "/var/tmp", "/tmp/elsewhere"]).ok()
    dc.run(["/bin/ln", "-s", "/tmp/elsewhere", "/var/tmp/corveladm"]).ok()
    corveladm(dc, "fdb tls preflight").fails(
        1, "topology snapshot is required before FDB TLS preflight or cutover",
        "create /var/tmp/corveladm", "/var/tmp/corveladm is a symbolic link")
    assert not dc.calls("zlogin")

    answer_status(dc, status(port="4500"))
    revert = corveladm(dc, "fdb tls revert --yes").ok()
    assert revert.err.splitlines()[0] == (
        "   (warning: could not write topology snapshot: create /var/tmp/corveladm: "
        "/var/tmp/corveladm is a symbolic link)")
    assert not list(dc.path("/tmp/elsewhere").iterdir())


def test_a_missing_snapshot_is_named(dc, api):
    run = corveladm(dc, "fdb tls verify --topology /root/gone.json")
    run.fails(1, "read topology snapshot /root/gone.json")
    assert run.err.startswith("   loading topology snapshot /root/gone.json (corveld not consulted)\n")
    assert not api.calls() and not dc.calls("zlogin")


def no_control_ip(api):
    del api.one("InfraZone", alias="corvel-fdb1")["control_ip"]


def no_active_member(api):
    for zone in api.all("InfraZone", kind="fdb"):
        zone["state"] = "retiring"


def notifyd_refused(api):
    api.fail("infra_zone_list", 503, "busy", when=lambda call: call.query.get("kind") == "notifyd")


@pytest.mark.parametrize("change, error", [
    (no_control_ip, "FDB member corvel-fdb1 has no control IP"),
    (no_active_member, "the registry lists no active FDB members"),
    (notifyd_refused, "list Notifyd infra zones"),
])
def test_a_registry_that_does_not_hold_builds_no_topology(dc, api, change, error):
    change(api)
    corveladm(dc, "fdb tls cutover --yes").fails(1, error)
    assert not dc.calls("zlogin") and not dc.path("/var/tmp/corveladm").exists()


def every_file_on(host, peers):
    for member in (FDB0, FDB1):
        assert read_zone_file(host, member, CLUSTER_FILE) == f"corvel:abc123@{peers}\n"
    for path in ("/data/etc/fdb/fdb.cluster", "/etc/fdb/fdb.cluster"):
        assert read_zone_file(host, CORVELD, path) == f"corvel:abc123@{peers}\n"
    assert read_zone_file(host, DORVAD, "/data/etc/svc/fdb.cluster").endswith(
        f"\ncorvel:abc123@{peers}\n")
    assert read_zone_file(host, NOTIFYD, "/etc/fdb/fdb.cluster") == f"corvel:abc123@{peers}\n"


def bounded(host, line):
    """corveladm with every zone command bounded to 1 s, under GNU time: the outcome and its
    largest resident size."""
    run = host.run(["/usr/bin/time", "-o", "/tmp/peak", "-f", "%M", CORVELADM, *line.split()],
                   env={"HOME": "/root", "CORVELADM_ZONE_TIMEOUT_SECS": "1"})
    return run, int(host.path("/tmp/peak").read_text().split()[-1])


STUCK = "did not end within 1s and was stopped"


@pytest.mark.parametrize("zone, argv, fault, outcome", [
    (FDB0, ["/opt/fdb/bin/fdbcli"], {"sleep": 60}, f"fdbcli status json {STUCK}"),
    (FDB0, ["/opt/fdb/bin/fdbcli"], {"stdout": "{" * (1 << 20), "repeat": 0},
     "printed more than 8388608 bytes and was stopped"),
    (FDB0, ["/usr/sbin/svcadm", "disable"], {"sleep": 60},
     f"(svcadm disable svc:/site/corvel-fdb:default in {FDB0}: {STUCK})"),
    (FDB0, ["/usr/bin/cat"], {"sleep": 60}, f"cat {CLUSTER_FILE} in {FDB0} {STUCK}"),
    (FDB1, ["/usr/bin/cat"], {"stdout": "x" * (1 << 20), "repeat": 0},
     "printed more than 1048576 bytes and was stopped"),
    (CORVELD, ["/usr/bin/find"], {"sleep": 60}, f"consumer corvel-corveld0: find in {CORVELD}"),
    (DORVAD, ["/usr/bin/tee"], {"sleep": 60, "code": 0},
     f"tee /data/etc/svc/fdb.cluster in {DORVAD} failed: {STUCK}"),
    (FDB1, ["update"], {"sleep": 60},
     f"quarn update {FDB1} (corvel:fdb_tls) did not end in time and was stopped"),
], ids=["fdbcli-hangs", "fdbcli-floods", "svcadm-hangs", "cat-hangs", "node-cat-floods",
        "find-hangs", "tee-hangs", "quarn-hangs"])
def test_a_stuck_zone_command_ends_the_step_and_the_revert_restores(dc, zone, argv, fault,
                                                                     outcome):
    answer_status(dc, status())
    if argv == ["update"]:
        dc.fail("quarn", prefix=["update", zone], **{"code": 1, **fault})
    else:
        dc.fail("zlogin", prefix=[zone, *argv], **{"code": 1, **fault})
    run, peak = bounded(dc, "fdb tls cutover --yes")
    assert outcome in run.out + run.err
    assert run.seconds < 30 and peak < 256 * 1024

    # The fault came once; the revert keeps the usual bound, which a busy machine cannot reach.
    answer_status(dc, status(port="4500"))
    revert = corveladm(dc, f"fdb tls revert --yes --topology {snapshot_of(run)}")
    assert revert.ok().out.splitlines()[-1] == "=== REVERT done ==="
    every_file_on(dc, PLAIN)


def test_a_cluster_file_that_is_a_fifo_is_refused_and_the_others_repointed(dc):
    fifo = dc.path(f"/zones/{NOTIFYD}/root/etc/fdb/fdb.cluster")
    fifo.unlink()
    os.mkfifo(fifo)
    answer_status(dc, status())
    run, _ = bounded(dc, "fdb tls cutover --yes")
    run.fails(1, f"1 consumer step(s) failed; every other consumer was repointed: consumer "
              f"corvel-notifyd0: /etc/fdb/fdb.cluster in {NOTIFYD} is not a regular file")
    assert read_zone_file(dc, CORVELD, "/etc/fdb/fdb.cluster") == f"corvel:abc123@{TLS}\n"
    assert metadata(dc, DORVAFS)["corvel:fdb_cluster_peers"] == TLS
    assert run.seconds < 30


def test_a_revert_writes_an_emptied_consumer_file_anew_and_repoints_the_rest(dc):
    answer_status(dc, status())
    run = corveladm(dc, "fdb tls cutover --yes").ok()
    # A rewrite cut short between truncating the file and filling it.
    zone_file(dc, CORVELD, "/data/etc/fdb/fdb.cluster", "")
    answer_status(dc, status(port="4500", connection=False))
    revert = corveladm(dc, f"fdb tls revert --yes --topology {snapshot_of(run)}").ok()
    assert (f"   (/data/etc/fdb/fdb.cluster in {CORVELD} is empty; its connection line is "
            "written anew)") in revert.out.splitlines()
    every_file_on(dc, PLAIN)
    for consumer in (CORVELD, DORVAD, NOTIFYD, DORVAFS):
        assert metadata(dc, consumer)["corvel:fdb_cluster_peers"] == PLAIN


def test_a_cluster_file_whose_name_holds_a_line_feed_is_repointed(dc):
    zone_file(dc, DORVAFS, "/data/etc/a\nb/fdb.cluster", f"corvel:abc123@{PLAIN}\n")
    answer_status(dc, status())
    corveladm(dc, "fdb tls cutover --yes").ok()
    assert read_zone_file(dc, DORVAFS, "/data/etc/a\nb/fdb.cluster") == f"corvel:abc123@{TLS}\n"


def test_a_revert_writes_an_emptied_member_file_anew_from_the_other_members(dc):
    answer_status(dc, status())
    run = corveladm(dc, "fdb tls cutover --yes").ok()
    # The first member's rewrite cut short: its line is taken from the member on the node.
    zone_file(dc, FDB0, CLUSTER_FILE, "")
    answer_status(dc, status(port="4500", connection=False))
    revert = corveladm(dc, f"fdb tls revert --yes --topology {snapshot_of(run)}").ok()
    assert (f"   ({CLUSTER_FILE} in {FDB0} is empty; its connection line is written anew)"
            in revert.out.splitlines())
    every_file_on(dc, PLAIN)
