"""Zones, images and zone execution in the stand-in host."""

import http.client
import io
import json
import socket
import tarfile
import time

from standins.admin.host_zones import place_zones_on, zone_appears, zone_goes
from standins.admin.intent import commit_intent

from .forms import Row, check

UUID = "3f2a9c1e-0000-4000-8000-000000000001"
IMAGE = "5b1e7c2a-0000-4000-8000-0000000000aa"

CONFIGURE = f"""create -b
set zonepath=/zones/{UUID}
set brand=joyent
set uuid={UUID}
add net
set physical=net0
add property (name=ips,value="10.0.0.5/24")
end
add attr
set name=owner
set type=string
set value="someone"
end
add attr; set name=hostname; set type=string; set value="x"; end
add dataset
set name=zones/{UUID}/data
end
"""

RECONFIGURE = """select net physical=net0; set gateway=10.0.0.1
remove -F property (name=ips, value="10.0.0.5/24"); end
remove -F attr name=owner
add rctl; set name=zone.max-lwps; add value (priv=privileged,limit=2000,action=deny); end
select attr name=hostname; set value="a;b"; end
"""


def image(host):
    """An image as pelvo takes it: a manifest, and a gzipped tar of the image's root."""
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w:gz") as tar:
        data = b"from the image\n"
        member = tarfile.TarInfo("root/etc/motd")
        member.size = len(data)
        tar.addfile(member, io.BytesIO(data))
    host.write("/tmp/image.zfs.gz", archive.getvalue())
    host.write("/tmp/image.json", json.dumps({"uuid": IMAGE, "name": "base"}))


# A stream, spawned rather than run.
EVENTS = [Row("/usr/vm/sbin/zoneevent -i talvor")]

ZONE = [
    Row(f"zoneadm -z {UUID} list -p", 1, "No such zone configured"),
    Row(f"zonecfg -z {UUID} -f -", input=CONFIGURE),
    Row(f"zoneadm -z {UUID} list -p", 0, f"-:{UUID}:configured:/zones/{UUID}:{UUID}:joyent:excl\n"),
    Row("zoneadm list -cp", 0, f"0:global:running:/::ipkg:shared\n-:{UUID}:configured"),
    Row(f"zonecfg -u {UUID} -f -", input=RECONFIGURE),
    Row(f"zonecfg -u {UUID} -f -", 1, "syntax error", input='set a="b\n'),
    Row(f"zonecfg -u {UUID} export", 0, "add net\nset physical=net0\nset gateway=10.0.0.1\nend\n"),
    Row(
        f"zonecfg -u {UUID} export", 0, 'set name=hostname\nset type=string\nset value="a;b"\nend\n'
    ),
    Row(
        f"zonecfg -u {UUID} export", 0, "add value (priv=privileged,limit=2000,action=deny)\nend\n"
    ),
    Row(f"zoneadm -u {UUID} boot", 1, "must be installed"),
    Row(f"zoneadm -u {UUID} halt", 1, "is not in the installed or running state"),
    Row(f"zoneadm -u {UUID} uninstall -F", 1, "in the configured state; it is not installed"),
    Row("pelvo list -H -o uuid", 0, ""),
    Row("pelvo install -m /tmp/image.json -f /tmp/image.zfs.gz"),
    Row("pelvo list -H -o uuid", 0, IMAGE),
    Row("gtar -tzf /tmp/image.zfs.gz", 0, "root/etc/motd"),
    Row("mktemp -d /tmp/lofs-fat16-XXXXXX", 0, "/tmp/lofs-fat16-"),
    Row(f"zoneadm -z {UUID} install -q 10 -t {IMAGE}"),
    Row(f"zfs list -H -o name zones/{UUID}/data", 0, f"zones/{UUID}/data"),
]

# Once the zone is installed from its image.
INSTALLED = [
    Row(f"pelvo delete {IMAGE}", 1, "dependent clones"),
    Row(f"zoneadm -u {UUID} halt", 1, "has not been booted"),
    Row(f"zoneadm -u {UUID} reboot", 1, "is not in the running state"),
    Row(f"zoneadm -u {UUID} boot"),
    Row(f"zoneadm -z {UUID} list -p", 0, f"1:{UUID}:running:"),
    Row(f"zoneadm -u {UUID} reboot"),
    Row(f"zlogin {UUID} uname -s", 0, "SunOS\n"),
    Row(f"zlogin {UUID} shutdown -y -i 5 -g 0"),
    Row(f"zoneadm -u {UUID} boot"),
    Row(f"zoneadm -u {UUID} halt"),
    Row(f"zoneadm -u {UUID} halt", 1, "not running"),
    Row(f"/usr/lib/brand/bhyve/binstall -r -R /zones/{UUID} -z {UUID}"),
    Row(f"/usr/lib/brand/morlek/minstall -r -R /zones/{UUID} -z {UUID}"),
    Row(f"/usr/lib/brand/morlek-minimal/minstall -r -R /zones/{UUID} -z {UUID}"),
    Row(f"zoneadm -u {UUID} uninstall -F"),
    Row(f"zonecfg -u {UUID} delete -F"),
    Row(f"zonecfg -u {UUID} delete -F", 1, "could not be found"),
    Row(f"pelvo delete {IMAGE}"),
]


def test_a_zone_from_configuration_to_deletion(standin_host):
    host = standin_host
    host.add_disk("c1t0d0")
    host.run("zpool create -f zones c1t0d0").ok()
    image(host)
    host.zlogin(UUID, ["uname", "-s"], stdout="SunOS\n")
    events = host.spawn(EVENTS[0].command)
    check(host, ZONE)
    assert host.path(f"/zones/{UUID}/root/etc/motd").read_text() == "from the image\n"
    assert host.path(f"/etc/zones/{UUID}.xml").exists()
    check(host, INSTALLED)
    assert not host.path(f"/etc/zones/{UUID}.xml").exists()
    assert host.state()["zones"] == {} and host.state()["images"] == {}

    states = [json.loads(line)["newstate"] for line in events.kill().out.splitlines()]
    assert states == [
        "configured",
        "installed",
        "running",
        "installed",
        "running",
        "installed",
        "running",
        "installed",
        "configured",
        "",
    ]


def test_an_unknown_in_zone_command_is_refused_and_fails_the_test(standin_host):
    standin_host.run(f"zlogin {UUID} rm -rf /").fails(97, "refusing unknown argv: zlogin")
    assert standin_host.refusals()[0]["argv"] == [UUID, "rm", "-rf", "/"]
    standin_host.allow_refusals = True


COPY = [
    Row("/bin/sh -c 'mkdir -p /zones/a/config /zones/b/config && echo x > /zones/a/config/f'"),
    Row("""/bin/sh -c 'cp -pPR "$1"/config/* "$2"/config/' cp-config /zones/a /zones/b"""),
    Row("mkdir /zones/a-x"),
    Row("gtar -C /zones/a-x --no-overwrite-dir -xzf /tmp/image.zfs.gz"),
]


def test_zone_files_and_the_guests_first_boot(standin_host):
    host = standin_host
    image(host)
    check(host, COPY)
    assert host.path("/zones/b/config/f").read_text() == "x\n"
    assert host.path("/zones/a-x/root/etc/motd").exists()

    host.add_disk("c1t0d0")
    host.run("zpool create -f zones c1t0d0").ok()
    host.run(f"zonecfg -z {UUID} -f -", input=CONFIGURE).ok()
    host.run(f"zoneadm -z {UUID} install -q 10 -x nodataset").ok()
    assert f"zones/{UUID}/data" not in host.state()["datasets"]
    host.run(f"mkdir -p /zones/{UUID}/root/var/svc").ok()
    host.run(f"touch /zones/{UUID}/root/var/svc/provisioning").ok()
    host.guest(UUID, "failed", message="no network")
    host.run(f"zoneadm -u {UUID} boot").ok()
    host.run(
        [
            "/bin/sh",
            "-c",
            f"while test -e /zones/{UUID}/root/var/svc/provisioning; do sleep 0.02; done",
        ],
        timeout=20,
    ).ok()
    assert host.path(f"/zones/{UUID}/root/var/svc/provision_failure").read_text() == "no network\n"


QUARN = [
    Row("quarn lookup -j", 0, f'"alias": "{UUID}"'),
    Row("quarn lookup -j -o uuid,state", 0, '"state": "configured"'),
    Row(f"quarn update {UUID}", input='{"set_customer_metadata": {"root_pw": "x"}}'),
    Row("quarn update 00000000-0000-4000-8000-000000000000", 1, "No such zone", input="{}"),
    Row(f"quarn get {UUID}", 0, '"interface": "net0"'),
    Row("quarn get 00000000-0000-4000-8000-000000000000", 1, "No such zone"),
    Row("quarn list -H -o uuid,nics.0.interface,nics.1.ip", 0, f"{UUID}\tnet0\t-\n"),
    Row(
        "/usr/sbin/svccfg -s svc:/jarnvik/kiplo:execute setprop start/timeout_seconds = count: 300",
        env={
            "SVCCFG_CONFIGD_PATH": "/lib/svc/bin/svc.configd",
            "SVCCFG_REPOSITORY": f"/zones/{UUID}/root/etc/svc/repository.db",
        },
    ),
]


def test_zone_metadata_and_the_kiplo_timeout(standin_host):
    host = standin_host
    host.add_disk("c1t0d0")
    host.run("zpool create -f zones c1t0d0").ok()
    host.run(f"zonecfg -z {UUID} -f -", input=CONFIGURE).ok()
    check(host, QUARN)
    assert host.state()["quarn"][UUID]["customer_metadata"] == {"root_pw": "x"}
    setprop = host.calls("svccfg")[-1]
    assert setprop["env"]["SVCCFG_REPOSITORY"] == f"/zones/{UUID}/root/etc/svc/repository.db"
    assert host.calls("quarn")[2]["stdin"] == 43


# A zone of a compute node, reached over the node's ssh; and a real program on a zone's root.
NODE = [
    Row(f"ssh -o BatchMode=yes root@10.0.0.22 'zlogin {UUID} uname -s'", 0, "SunOS"),
    Row(f"zlogin {UUID} uname -s", 97, "refusing unknown argv"),
    Row(f"zlogin {UUID} /usr/bin/cat \"'/etc/motd'\"", 0, "in the zone"),
    Row(f"zlogin {UUID} /usr/bin/cat /etc/missing", 1, "cat: /etc/missing: No such file"),
]


def test_node_zones_and_real_programs_in_a_zone(standin_host):
    standin_host.zlogin(UUID, ["uname", "-s"], stdout="SunOS\n", node="10.0.0.22")
    standin_host.zlogin(UUID, ["/usr/bin/cat"], prefix=True, real=True)
    standin_host.write(f"/zones/{UUID}/root/etc/motd", "in the zone\n")
    check(standin_host, NODE)
    standin_host.allow_refusals = True


FOUNDER = "3f2a9c1e-0000-4000-8000-0000000000f0"
FDBCLI = f"zlogin {FOUNDER} /opt/fdb/bin/fdbcli -C /etc/fdb/fdb.cluster --timeout 2 --exec"

# A founder FoundationDB zone once it has booted.
FOUNDER_FDB = [
    Row(f"{FDBCLI} \"'status minimal'\"", 0, "The database is unavailable"),
    Row(f"{FDBCLI} \"'configure new single ssd'\"", 0, "Database created"),
    Row(f"{FDBCLI} \"'configure new single ssd'\"", 1, "Database already exists"),
    Row(f"{FDBCLI} \"'status minimal'\"", 0, "The database is available."),
    Row(f"{FDBCLI} \"'getrangekeys identity/ identity0 1'\"", 0, "Range limited to 1 keys"),
    Row(f"zlogin {FOUNDER} cat /data/etc/fdb/fdb.cluster", 0, "corvel:s3cret@10.0.0.2"),
]


def wait_for(path):
    for _ in range(200):
        if path.exists():
            return path
        time.sleep(0.02)
    raise AssertionError(f"{path} did not appear")


def test_founder_zones_boot_as_their_software_would(standin_host):
    host = standin_host
    host.add_disk("c1t0d0")
    host.run("zpool create -f zones c1t0d0").ok()
    host.founders(password="once", sso_password="twice")
    for n, alias in ((0, "corvel-fdb0"), (1, "corvel-corveld")):
        zone = FOUNDER[:-1] + str(n)
        host.configure_zone(zone, alias)
        host.run(f"zoneadm -z {zone} install -q 10").ok()
        metadata = {"corvel:fdb_genesis": "true", "corvel:fdb_cluster_secret": "s3cret",
                    "corvel:fdb_cluster_peers": "10.0.0.2"}
        host.write(f"/zones/{zone}/config/metadata.json",
                   json.dumps({"internal_metadata": {}, "customer_metadata": metadata}))
        host.run(f"zoneadm -u {zone} boot").ok()

    marker = wait_for(host.path(f"/zones/{FOUNDER}/root/data/fdb-genesis.pending"))
    assert marker.read_text() == "730\n"
    check(host, FOUNDER_FDB)

    corveld = FOUNDER[:-1] + "1"
    wait_for(host.path(f"/zones/{corveld}/root/data/run/corveld.sock"))
    log = host.path(f"/zones/{corveld}/root/data/state/corveld/server.out").read_text()
    assert "password: once" in log
    health = ("import http.client, socket\n"
              "c = http.client.HTTPConnection('localhost')\n"
              f"c.sock = socket.socket(socket.AF_UNIX); c.sock.connect('/zones/{corveld}/root"
              "/data/run/corveld.sock')\n"
              "c.request('GET', '/v1/health'); print(c.getresponse().status)")
    assert host.run(["/usr/bin/python3", "-c", health]).ok().out == "200\n"


def test_a_corveld_zone_of_the_control_plane_serves_its_api_on_its_socket(standin_host, api):
    """The health probe as before; anything else reaches the control plane as its trusted caller."""
    place_zones_on(api, standin_host)
    zone_appears(api, UUID, "corvel-corveld1", "corveld")
    socket_path = standin_host.path(f"/zones/{UUID}/root/data/run/corveld.sock")

    def ask(path):
        connection = http.client.HTTPConnection("localhost")
        connection.sock = socket.socket(socket.AF_UNIX)
        connection.sock.connect(str(socket_path))
        headers = {"Authorization": "Bearer stale", "api-version": api.description.version}
        connection.request("GET", path, headers=headers)
        reply = connection.getresponse()
        return reply.status, reply.read()

    assert ask("/v1/health") == (200, b"")
    assert ask("/v1/system/cluster-intent")[0] == 404
    commit_intent(api, {"config_version": "0.1"})
    status, body = ask("/v1/system/cluster-intent")
    assert (status, json.loads(body)["revision"]) == (200, 1)
    assert api.calls("cluster_intent_view")[-1].bearer == api.token
