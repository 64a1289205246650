"""A hostile object store, for `image upload`'s presigned PUT and `channel import`'s S3 client:
silent, or refusing with an endless body. Both end within the time-out, in bounded memory, and
commit nothing."""

import hashlib
import time

import pytest

from harness.bounds import bounded
from standins import Reply
from standins.object_store import ObjectStore

TIMEOUT = 2
CONTENT = b"\x1f\x8b gzipped zfs send stream " * 4000

REPLIES = {
    "silent": (lambda call: time.sleep(TIMEOUT + 3) or Reply(b"", 200, checked=False),
               "(Timeout): no response from "),
    "an endless refusal": (lambda call: Reply(b"denied ", 403, checked=False, endless=b"x" * 65536),
                           "403"),
}


@pytest.mark.parametrize("reply", REPLIES)
def test_a_presigned_upload_is_bounded(cli, api, reply):
    cli.file("relay.zfs.gz", CONTENT)
    api.add("Image", name="relay", size_bytes=len(CONTENT), scope={"kind": "system"},
            sha256=hashlib.sha256(CONTENT).hexdigest())
    answer, text = REPLIES[reply]
    api.on("image_object_put", answer)
    bounded(cli, "image upload relay --file relay.zfs.gz --yes", TIMEOUT).fails(1, text)
    assert not api.calls("system_image_content_upload_commit")


@pytest.mark.parametrize("reply", REPLIES)
def test_a_channel_import_is_bounded(cli, standin, tmp_path, reply):
    bucket = ObjectStore(standin())
    tree = tmp_path / "dist"
    tree.mkdir()
    for name, data in (("install.sh", b"#!/bin/sh\n"), ("corvelagent-1.tar.gz", b"agent"),
                       ("corveladm-1.tar.gz", b"program")):
        (tree / name).write_bytes(data)
    answer, text = REPLIES[reply]
    bucket.service.on("put", answer)
    cli.env.update(CORVELADM_S3_ACCESS_KEY="AK", CORVELADM_S3_SECRET_KEY="SK")
    line = f"channel import --image-dir {tree} --s3-endpoint {bucket.url}"
    bounded(cli, line, TIMEOUT).fails(1, text)
    assert not any(name.endswith(".minisig") for name in bucket.objects)
