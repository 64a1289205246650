"""What is measured, and against what.

A case is handed a program and an empty stand-in, and gives rows of the table. It first runs its
jobs once and checks what they did, which also cans the replies.
"""

import atexit
import hashlib
import json
import shutil
import ssl
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

from harness.program import BIN
from standins.admin.images import add_upstream_image

from . import documents
from .download_case import large_download
from .replay import Replay
from .timing import Job, Lengthened

CURL = ["curl", "--silent", "--fail"]


@dataclass
class Row:
    work: str
    job: Job
    against: str = ""
    baseline: Job | Lengthened | None = None
    most_ratio: float | None = None
    most_mib: float | None = None
    runs: int = 21


def corveladm(cli, server, *words, env=None):
    return Job(cli, [cli.path, *words], env={"CORVELADM_ENDPOINT": server.url, **(env or {})})


def start_up(cli, api):
    job = Job(cli, [cli.path, "--help"])
    yield Row("`--help`", job, "`curl --version`", Job(cli, ["curl", "--version"]), 1.1, runs=41)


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
    yield Row("10 VPCs over HTTPS", job, "`curl`", usual, 0.6, runs=41)
    yield Row("the same by `curl` with one root", curl(api.ca_file), "`curl`", usual, runs=41)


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


def upload(cli, api):
    yield Row("upload of 200 MiB", Job(cli, [BIN / "bench-upload"]), most_mib=32, runs=5)


MIB = 1 << 20


def pattern(size):
    return (bytes(range(256)) * (size // 256 + 1))[:size]


def fails(job):
    """Whether the job's command fails, with the standard error that says why."""
    try:
        job.output()
    except subprocess.CalledProcessError:
        return True
    return False


def image_import(cli, api):
    api.add("Silo", name="default")
    blob = pattern(300 * MIB)
    manifest = add_upstream_image(api, blob)
    words = ["image", "import", manifest["uuid"], "--source", api.https() + "/lumvex"]
    job = corveladm(cli, api, *words, env={"CORVEL_DC_ANCHORS": api.ca_file})

    flipped = blob[:-1] + bytes([blob[-1] ^ 1])
    for served in (blob + b"!", flipped):
        api.state.upstream_images[manifest["uuid"]] = (manifest, served)
        assert fails(job), "a blob that is not the manifest's is refused"
    assert not api.all("Image"), "and nothing is registered"
    api.state.upstream_images[manifest["uuid"]] = (manifest, blob)
    assert job.output().strip() == api.one("Image")["id"]

    yield Row("`image import` of a 300 MiB blob", job, most_mib=32, runs=3)


def image_upload(cli, api):
    content = pattern(200 * MIB)
    path = cli.file("image.zfs.gz", content)
    sha256 = hashlib.sha256(content).hexdigest()
    image = api.add("Image", size_bytes=len(content), sha256=sha256, scope={"kind": "system"})
    job = corveladm(cli, api, "image", "upload", image["id"], "--file", path, "--yes")

    def rewrite(call):
        path.write_bytes(content.upper())
        return call.proceed()

    api.on("system_image_content_upload_start", rewrite, times=1)
    assert fails(job), "a file that changed before it was sent is refused"
    assert not api.calls("system_image_content_upload_commit"), "and not committed"
    path.write_bytes(content)

    # Committed without keeping the source, so that the next run uploads again.
    api.on("system_image_content_upload_commit", lambda call: {**image, "source_url": "s3://x"})
    assert job.output().startswith(f"image {image['id']} source_url ")
    assert api.state.image_objects[f"{image['id']}/file"] == content
    api.forget_calls()

    yield Row("`image upload` of 200 MiB", job, most_mib=32, runs=3)


def ring_inserts(cli, api):
    count = 1_000_000
    job = Job(cli, [BIN / "bench-metering", "insert", count])
    assert job.output() == "2000 samples\n"
    setup = Job(cli, [BIN / "bench-metering", "insert", count, "--setup-only"])
    yield Row("a million inserts into the ring store", job, "making the samples", setup, runs=7)


def summary_validation(cli, api):
    runs = 10_000
    job = Job(cli, [BIN / "bench-metering", "validate", runs])
    # Every rule runs; the last, the size of the body, refuses so many runs.
    assert job.output().startswith(f"{runs} runs: summary body is ")
    setup = Job(cli, [BIN / "bench-metering", "validate", runs, "--setup-only"])
    yield Row("validating a summary of 10,000 runs", job, "building and sealing it", setup, runs=7)


def standin_host(cli, api):
    """The stand-in host that the host tests run in: a start, and one call of a fake tool."""
    enter = Path(__file__).resolve().parents[1] / "tests/standins/host/enter"
    host = Path(tempfile.mkdtemp(prefix="corvel-bench-host-"))
    atexit.register(shutil.rmtree, host, ignore_errors=True)
    fresh = Job(cli, [enter, "--", "/bin/true"])
    bare = Job(cli, ["bwrap", "--unshare-all", "--dev-bind", "/", "/", "/bin/true"])
    started = Job(cli, [enter, "--host", host, "--", "/bin/true"])
    call = Job(cli, [enter, "--host", host, "--", "/usr/sbin/zpool", "list", "-H", "-o", "name"])
    assert call.output() == ""
    yield Row("stand-in host: a start in a fresh folder", fresh, "`bwrap` alone", bare)
    yield Row("stand-in host: a start and a fake call", call, "a start", started)


CASES = [
    *(start_up, short_list, long_list, growth, decode, preview, slow_replies, endless_reply, upload),
    *(image_import, image_upload),
    *(ring_inserts, summary_validation),
    standin_host,
    large_download,
]
