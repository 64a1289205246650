"""An image's content into the image object store, which the image's `source_url` then names."""

import hashlib
import os

import pytest

from standins import Reply

CONTENT = b"\x1f\x8b gzipped zfs send stream " * 4000


@pytest.fixture
def image(cli, api):
    cli.file("relay.zfs.gz", CONTENT)
    sha256 = hashlib.sha256(CONTENT).hexdigest()
    system = {"kind": "system"}
    return api.add("Image", name="relay", size_bytes=len(CONTENT), sha256=sha256, scope=system)


def test_upload_puts_the_content_and_commits_it(cli, api, image):
    planned = cli("image upload relay --file relay.zfs.gz --dry-run")
    plan = f"upload relay.zfs.gz ({len(CONTENT)} bytes) as image {image['id']}'s content"
    assert plan in planned.err
    assert not api.changes()
    cli("image upload relay --file relay.zfs.gz").fails(2)
    assert not api.changes()

    done = cli("image upload relay --file relay.zfs.gz --yes")
    put = api.call("image_object_put")
    assert put.body == CONTENT and put.headers["content-length"] == str(len(CONTENT))
    assert [call.op.removeprefix("system_image_content_") for call in api.changes()] == [
        *("upload_start", "image_object_put", "upload_commit"),
    ]
    source_url = api.one("Image")["source_url"]
    assert done.lines[-1] == f"image {image['id']} source_url {source_url}"

    again = cli("image upload relay --file missing --yes")
    again.fails(1, f"image {image['id']} already has a source_url")


def test_upload_refuses_other_content_before_it_asks(cli, api, image):
    cli.file("other.zfs.gz", CONTENT[:-1] + b"?")
    refused = cli("image upload relay --file other.zfs.gz --yes").fails(1, "other.zfs.gz is not")
    other = hashlib.sha256(CONTENT[:-1] + b"?").hexdigest()
    assert f"file has {len(CONTENT)} bytes, sha256 {other}" in refused.err
    assert f"the image has {len(CONTENT)} bytes, sha256 {image['sha256']}" in refused.err
    cli("image upload relay --file nowhere --yes").fails(1, "open nowhere")
    assert not api.changes()


def test_a_file_that_changes_before_it_is_sent_is_not_committed(cli, api, image):
    def rewrite(call):
        (cli.home / "relay.zfs.gz").write_bytes(CONTENT.upper())
        return call.proceed()

    api.on("system_image_content_upload_start", rewrite)
    changed = cli("image upload relay --file relay.zfs.gz --yes")
    changed.fails(1, "relay.zfs.gz changed while it was uploaded")
    assert not api.calls("system_image_content_upload_commit")
    assert "source_url" not in api.one("Image")


def test_a_refused_put_never_shows_the_signature(cli, api, image):
    api.fail("image_object_put", 403, "SignatureDoesNotMatch")
    failed = cli("image upload relay --file relay.zfs.gz --yes -v")
    failed.fails(1, "upload the image content")
    assert "returned 403" in failed.err and "X-Amz-Signature" not in failed.err
    assert not api.calls("system_image_content_upload_commit")


@pytest.mark.parametrize("special", ["/dev/zero", "fifo"])
def test_a_file_that_is_not_a_regular_file_is_refused_at_once(cli, api, image, special):
    if special == "fifo":
        os.mkfifo(cli.home / special)
    cli(f"image upload relay --file {special} --yes", timeout=10).fails(
        1, f"open {special}", "it is not a regular file")
    assert not api.changes()


def test_an_object_store_that_fails_is_named_by_its_origin(cli, api, image):
    upload = "image upload relay --file relay.zfs.gz --yes --timeout 1"
    api.raw("image_object_put", b"<Error>" + b"x" * 70000, status=403, times=1)
    refused = cli(upload).fails(1, "returned 403: <Error>xxx")
    assert len(refused.err) < 2000 and "X-Amz-Signature" not in refused.err

    api.hang("image_object_put", times=1)
    cli(upload, timeout=10).fails(1, f"(Timeout): no response from {api.url} after 1s")

    def elsewhere(call):
        grant = call.proceed().body
        grant["upload_url"] = "http://127.0.0.1:1/store/file?X-Amz-Signature=feed"
        return Reply(grant, 201)

    api.on("system_image_content_upload_start", elsewhere)
    closed = cli(upload).fails(1, "(Connect): could not connect to http://127.0.0.1:1 (")
    assert "feed" not in closed.err and "endpoint" not in closed.err
    assert not api.calls("system_image_content_upload_commit")
