"""channel import: a dist tree published into the object store, signed by the control plane."""

import hashlib
import json
import subprocess

import pytest

from standins.admin.channel import channel_key
from standins.admin.operations import begin_operation
from standins.object_store import ObjectStore

UUID = "4f6b2a1e-0c3d-4e5f-8a9b-1c2d3e4f5a6b"
ARTIFACTS = ["channel/artifacts/zone-a.json", "channel/artifacts/zone-a.zfs.gz",
             "channel/artifacts/corvelagent-20261201.tar.gz",
             "channel/artifacts/corveladm-20261101.tar.gz"]
CHANNEL_FILES = ["channel/install.sh.minisig", "channel/install.sh",
                 "channel/channels/dc.json.minisig", "channel/channels/dc.json"]


@pytest.fixture
def tree(tmp_path):
    dist = tmp_path / "dist"
    dist.mkdir()
    (dist / "install.sh").write_text("#!/bin/sh\necho installing\n")
    (dist / "zone-a.json").write_text(json.dumps({"name": "zone", "uuid": UUID, "version": "3.1"}))
    (dist / "zone-a.zfs.gz").write_bytes(b"zone image bytes")
    (dist / "corvelagent-20261201.tar.gz").write_bytes(b"agent")
    (dist / "corveladm-20261101.tar.gz").write_bytes(b"program")
    (dist / "corveladm-20261015.tar.gz").write_bytes(b"older program")
    return dist


@pytest.fixture
def bucket(standin):
    return ObjectStore(standin())


def publish(cli, tree, bucket, *more, **env):
    keys = {"CORVELADM_S3_ACCESS_KEY": "AK", "CORVELADM_S3_SECRET_KEY": "SK", **env}
    return cli("channel import --image-dir", tree, "--s3-endpoint", bucket.url, *more, env=keys)


def verified(api, tmp_path, content, signature):
    (tmp_path / "file").write_bytes(content)
    (tmp_path / "file.minisig").write_bytes(signature)
    check = subprocess.run(["minisign", "-V", "-p", channel_key(api) / "key.pub",
                            "-m", tmp_path / "file"], capture_output=True)
    return check.returncode == 0


def test_a_tree_is_published_artifacts_first_and_signed_by_the_cluster(cli, api, tree, bucket,
                                                                       tmp_path):
    run = publish(cli, tree, bucket).ok()
    base = f"{bucket.url}/corvel-images/channel"
    assert run.lines[0].startswith("Signing with the cluster's DC channel key: R")
    assert run.lines[-2] == f'Published channel "dc" to {base}'
    assert run.lines[-1] == (
        f'Signed by the cluster\'s DC channel-signing key; a booter whose [kesh.setup] has '
        f'upstream_channel_url = "{base}" and channel = "dc" converges on its next mirror refresh.')
    assert bucket.written == ARTIFACTS + CHANNEL_FILES

    objects = bucket.objects
    manifest = json.loads(objects["channel/channels/dc.json"])
    assert (manifest["channel"], manifest["publisher"], manifest["revision"]) == (
        "dc", "dc-operator", "20261201")
    for entry, key in [(manifest["images"]["zone"], "channel/artifacts/zone-a.zfs.gz"),
                       (manifest["agents"]["corvelagent"], "channel/artifacts/corvelagent-20261201.tar.gz"),
                       (manifest["corveladm"]["x86_64-unknown-illumos"],
                        "channel/artifacts/corveladm-20261101.tar.gz")]:
        assert entry["sha256"] == hashlib.sha256(objects[key]).hexdigest()
        assert entry["size_bytes"] == len(objects[key])
    assert manifest["corveladm"]["x86_64-unknown-illumos"]["stamp"] == "20261201"
    assert manifest["images"]["zone"]["manifest_url"] == f"{base}/artifacts/zone-a.json"
    assert manifest["services"] == {}

    for name in ("channels/dc.json", "install.sh"):
        assert verified(api, tmp_path, objects[f"channel/{name}"], objects[f"channel/{name}.minisig"])
    assert not objects["channel/channels/dc.json"].endswith(b"\n")


def test_a_failing_upload_leaves_the_published_channel_as_it_was(cli, tree, bucket):
    publish(cli, tree, bucket).ok()
    published = dict(bucket.objects)
    (tree / "corvelagent-20261201.tar.gz").write_bytes(b"a newer agent")
    bucket.written.clear()
    bucket.service.fail("put", 500, "disk full", skip=2, times=1)

    run = publish(cli, tree, bucket)
    run.fails(1, "upload ")
    assert "S3 PUT " in run.err and "returned 500" in run.err
    assert bucket.written == ARTIFACTS[:2]  # the third was refused, and nothing followed it
    for name in [ARTIFACTS[2], *CHANNEL_FILES]:
        assert bucket.objects[name] == published[name]


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda tree: (tree / "install.sh").unlink(), "no install.sh in "),
        (lambda tree: (tree / "corvelagent-20261201.tar.gz").unlink(),
         "no corvelagent tarball in "),
        (lambda tree: [p.unlink() for p in tree.glob("corveladm-*")],
         "no corveladm-<stamp>.tar.gz in "),
    ],
)
def test_an_incomplete_tree_uploads_nothing(cli, api, tree, bucket, change, message):
    change(tree)
    run = publish(cli, tree, bucket)
    run.fails(1, message)
    assert run.out.startswith("Signing with the cluster's DC channel key: ")
    assert bucket.written == []


def test_missing_keys_are_refused_before_any_request(cli, api, tree, bucket):
    run = cli("channel import --image-dir", tree, "--s3-endpoint", bucket.url,
              env={"CORVELADM_S3_ACCESS_KEY": None, "CORVELADM_S3_SECRET_KEY": None})
    run.fails(1, "no S3 access key: pass --access-key or set CORVELADM_S3_ACCESS_KEY")
    run = cli("channel import --image-dir", tree, "--s3-endpoint", bucket.url, "--access-key", "AK",
              env={"CORVELADM_S3_SECRET_KEY": None})
    run.fails(1, "no S3 secret key: pass --secret-key or set CORVELADM_S3_SECRET_KEY")
    assert api.calls() == [] and bucket.written == []


def started(api, already_running, course=("succeeded",)):
    operation = begin_operation(api, "channel_publish", list(course)).key
    api.reply("channel_refresh", {"already_running": already_running, "channel": "stable",
                                  "upstream_url": "https://up.example/channels/stable.json",
                                  "operation_id": operation}, status=202, times=1)
    return operation


def test_refresh_follows_the_publish_to_its_end(cli, api):
    operation = started(api, False)
    run = cli("channel refresh --revision 20261201").ok()
    assert run.lines == [
        f"publishing channel stable in-cluster from https://up.example/channels/stable.json "
        f"(operation {operation})",
        "channel stable published in-cluster; booter mirrors refresh within ~2 minutes and CNs "
        "fetch from their booter.",
    ]
    assert api.calls("channel_refresh")[0].json == {"revision": "20261201"}


def test_refresh_without_waiting_and_a_refusal(cli, api):
    operation = started(api, True)
    run = cli("channel refresh --no-wait").ok()
    assert run.lines == [
        f"channel stable is already publishing from https://up.example/channels/stable.json; "
        f"attaching to operation {operation}",
        f"operation {operation}; inspect with: corveladm operation show {operation}",
    ]
    assert api.calls("channel_refresh")[0].json == {}
    assert api.calls("operation_view") == []

    api.fail("channel_refresh", 409, "a publish of another revision is running")
    cli("channel refresh").fails(
        1, "error (Error): the server refused the channel refresh (409): a publish of another "
        "revision is running\n")


def test_an_object_store_that_fails_is_named_by_its_origin(cli, tree, bucket):
    bucket.service.raw("put", b"<Error>" + b"x" * 70000, status=403, times=1)
    refused = publish(cli, tree, bucket).fails(1, "returned 403: <Error>xxx")
    assert len(refused.err) < 2000 and "X-Amz-Signature" not in refused.err

    bucket.service.hang("put", times=1)
    publish(cli, tree, bucket, "--timeout", "1").fails(
        1, f"(Timeout): no response from {bucket.url} after 1s")

    bucket.url = "http://127.0.0.1:1"
    closed = publish(cli, tree, bucket).fails(1, f"(Connect): could not connect to {bucket.url} (")
    assert "X-Amz" not in closed.err and "endpoint" not in closed.err
