"""The program itself: its start, its listings and its replies, against curl and `hcloud`
(bench/debian-packages.txt) where it can be."""

import json
import ssl
from pathlib import Path

from harness.program import BIN
from standins import Reply
from standins.admin.settings import add_setting
from standins.authority import authority
from standins.server import Listener

from .. import documents
from ..case import Row, corveladm
from ..replay import Replay
from ..timing import Job, Lengthened

CURL = ["curl", "--silent", "--fail"]


def hcloud(cli, *words, reply=None, roots=None):
    """`hcloud`, with a reply, if any, that a loopback server gives to its every request."""
    env = {"HCLOUD_CONFIG": cli.home / "hcloud.toml", "HCLOUD_TOKEN": "t" * 64}
    if reply:
        answer = Reply(reply, 200, {"content-type": "application/json"})
        server = Listener(lambda call: answer, tls=authority().server_context)
        env |= {"HCLOUD_ENDPOINT": f"https://127.0.0.1:{server.port}/v1", "SSL_CERT_FILE": roots}
    return Job(cli, ["hcloud", *words], env=env)


# Only some commands use these, which load them on first use or have them built in.
NOT_AT_START = ["libarchive", "libcurl", "libre2", "libtomlplusplus"]


def start_up(cli, api):
    traced = Job(cli, [cli.path, "--help"], env={"LD_DEBUG": "libs"})
    traced.output()
    loaded = [name for name in NOT_AT_START if f"find library={name}" in traced.errors]
    assert not loaded, f"`--help` loads {', '.join(loaded)}"

    job = Job(cli, [cli.path, "--help"])
    yield Row("`--help`", job, "`curl --version`", Job(cli, ["curl", "--version"]), 1.1, runs=41)
    yield Row("`--help`", job, "`hcloud --help`", hcloud(cli, "--help"), 0.6, runs=41)


X25519_FIRST = """openssl_conf = start
[start]
ssl_conf = ssl
[ssl]
system_default = tls
[tls]
Groups = X25519:P-256:P-384
"""


def short_list(cli, api):
    vpcs = [api.add("Vpc") for _ in range(10)]
    cli.scope(tenant=vpcs[0]["tenant_id"], project=vpcs[0]["project_id"])
    server = Replay(api, https=True)
    system_roots = Path(ssl.get_default_verify_paths().capath, "ca-certificates.crt").read_bytes()
    bundle = cli.file("bundle.pem", system_roots + api.ca_file.read_bytes())

    job = corveladm(cli, server, "vpc", "list", env={"SSL_CERT_FILE": bundle})
    assert len(job.output().splitlines()) == 1 + len(vpcs)
    target, _ = server.calls[-1]

    def curl(roots):
        return Job(cli, [*CURL, "--cacert", roots, server.url + target])

    usual = curl(bundle)
    peer = hcloud(cli, "server", "list", reply=documents.peer_servers(len(vpcs)), roots=bundle)
    assert len(peer.output().splitlines()) == 1 + len(vpcs)

    yield Row("10 VPCs over HTTPS", job, "`curl`", usual, 0.6, runs=41)
    yield Row("the same by `curl` with one root", curl(api.ca_file), "`curl`", usual, runs=41)
    yield Row("10 VPCs over HTTPS", job, "10 by `hcloud server list`", peer, 0.8, runs=41)

    # `hcloud` exchanges keys on X25519 whatever OpenSSL's configuration puts first; the same
    # program told to put X25519 first shows what the host's order of groups costs it.
    x25519 = cli.file("x25519.cnf", X25519_FIRST)
    same_exchange = corveladm(
        cli, server, "vpc", "list", env={"SSL_CERT_FILE": bundle, "OPENSSL_CONF": x25519})
    yield Row("the same, X25519 first", same_exchange, "10 by `hcloud server list`", peer, runs=41)


def long_list(cli, api):
    instances = documents.copies(documents.instance(api), 5000)
    api.page_size = len(instances)
    api.reply("instance_list", instances)
    server = Replay(api)

    scope = ["--tenant", instances[0]["tenant_id"], "--project", instances[0]["project_id"]]
    command = ["instance", "list", *scope]
    table, as_json = corveladm(cli, server, *command), corveladm(cli, server, *command, "--json")
    assert len(table.output().splitlines()) == 1 + len(instances)
    pages = {target: link for target, link in server.calls if target.startswith("/v1/instances?")}
    assert len(pages) == 10 and len(set(pages.values())) == 1, "the pages share one connection"
    assert len(json.loads(as_json.output())) == len(instances)

    whole = next(iter(pages)).replace("limit=500", f"limit={len(instances)}")
    piped = Job(cli, [*CURL, server.url + whole], ["jq", "."])
    assert len(json.loads(piped.output())["items"]) == len(instances)

    yield Row("5,000 instances, table", table, r"`curl \| jq .`", piped, 0.5, most_mib=40)
    yield Row("5,000 instances, JSON", as_json, r"`curl \| jq .`", piped, 0.5, most_mib=40)


def growth(cli, api):
    silo = api.add("Silo")
    smaller = None
    for count in (500, 5000, 50_000):
        api.raw("silo_list", documents.compact(documents.copies(silo, count)))
        job = corveladm(cli, Replay(api), "silo", "list")
        assert len(job.output().splitlines()) == 1 + count

        work = f"{count:,} silos, unpaged"
        if smaller:
            yield Row(work, job, "a tenth of the rows", smaller, 10, 10 * smaller.peak_mib(), runs=11)
        else:
            yield Row(work, job)
        smaller = job


def decode(cli, api):
    instance = documents.instance(api)
    count = 50_000_000 // len(documents.compact(instance))
    path = cli.file("instances.json", documents.compact(documents.copies(instance, count)))

    job = Job(cli, [BIN / "bench-decode", path])
    assert job.output() == f"{count} instances\n"
    jq = Job(cli, ["jq", "empty", path])
    yield Row("decoding a file of 50 MB", job, "`jq empty`", jq, 1 / 5, runs=7)


def preview(cli, api):
    path = cli.file("answers.json", documents.answers(nodes=200))
    inputs = ["--answers", path, "--facts", documents.EXAMPLE / "facts.json"]

    job = Job(cli, [cli.path, "setup", "apply", *inputs, "--dry-run"])
    assert "cn200" in job.output()
    yield Row("preview of 200 nodes", job, "`jq .`", Job(cli, ["jq", ".", path]), 3)


def slow_replies(cli, api):
    delay = 0.1
    chain = ["look-up", "instance", "its NICs", "their subnets", "their VPCs"]

    instance = documents.instance(api)
    for n in range(4):
        subnet = api.add("Subnet", vpc=api.add("Vpc"))
        api.add("Nic", instance=instance, subnet=subnet)
        api.add("DiskView", instance=instance)

    server = Replay(api, delay=delay)
    command = ["instance", "show", instance.key, "--json"]
    slow, quick = corveladm(cli, server, *command), corveladm(cli, Replay(api), *command)
    for job in (slow, quick):
        assert json.loads(job.output())["problems"] == []

    work = f"`instance show`, {len(server.calls)} replies of 100 ms"
    ideal = Lengthened(quick, len(chain) * delay)
    yield Row(work, slow, f"no delay + {len(chain)} x 100 ms", ideal, 1.1, runs=11)


def endless_reply(cli, api):
    """A reply that never ends, under an address space of 1 GiB: an error, and little memory."""
    api.add("Project")
    api.endless("vpc_list", start=b'{"items": [')
    limited = ["sh", "-c", 'ulimit -v 1048576 && exec "$@"', "sh"]
    words = [cli.path, "vpc", "list", "--timeout", "10"]
    job = Job(cli, [*limited, *words], env={"CORVELADM_ENDPOINT": api.url}, code=1)
    job.output()
    assert "exceeds" in job.errors, job.errors
    yield Row("an endless reply, refused", job, most_mib=256, runs=3)


def versions(cli, api):
    nodes, zones = 2000, 500
    api.page_size = 100
    status = {"agent": {"stamp": "a1"}, "sandbox_runtime": {"state": "ok", "stamp": "s1"}}
    for n in range(nodes):
        api.add("CnView", hostname=f"cn{n:04}", state="approved", last_status=status)
    for n in range(zones):
        api.add("InfraZone", alias=f"zone{n:03}", kind="fdb" if n % 2 else "corveld")
    for key in ("channel.upstream_url", "network.gateway_image", "sandbox.rootfs_image",
                "sandbox.code_interpreter_image", "sandbox.desktop_image", "sandbox.builder_image"):
        add_setting(api, key, None)

    job = corveladm(cli, Replay(api), "versions")
    # The heading, this program, the zones, the serving build, and an agent and a sandbox runtime
    # on each node.
    assert len(job.output().splitlines()) == 1 + 1 + zones + 1 + 2 * nodes
    work = f"`versions` of {nodes:,} CNs and {zones} zones, 100 a page"
    yield Row(work, job, most_mib=60, runs=5)


def upload(cli, api):
    yield Row("upload of 200 MiB", Job(cli, [BIN / "bench-upload"]), most_mib=32, runs=5)


CASES = [start_up, short_list, long_list, growth, decode, preview, slow_replies, endless_reply, upload, versions]
