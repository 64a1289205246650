"""A hostile upstream image service: silent, endless, trickling, or sending the client to plain
HTTP. `image avail` and `image import` end within the time-out, in bounded memory, and register
nothing."""

import time

import pytest

from harness.bounds import bounded
from standins import Reply
from standins.admin.images import add_upstream_image

BLOB = b"zfs stream " * 1000
TIMEOUT = 2


@pytest.fixture
def upstream(cli, api):
    cli.env["CORVEL_DC_ANCHORS"] = str(api.ca_file)
    return api.https() + "/lumvex"


def silent(api, op):
    api.on(op, lambda call: time.sleep(TIMEOUT + 3) or Reply(b"", 204, checked=False))


def endless(api, op):
    api.endless(op, start=b"[")


def trickle(api, op):
    api.endless(op, piece=b" ", pause=0.2)


def to_plain_http(api, op):
    api.raw(op, b"", 302, {"Location": "http://127.0.0.1:9/x"})


REPLIES = {
    "silent": (silent, "(Timeout): no response from https://127.0.0.1:"),
    "endless": (endless, "the reply body exceeds 16777216 bytes"),
    "trickle": (trickle, "(Timeout): the reply from https://127.0.0.1:"),
    "to plain http": (to_plain_http, "will not follow a redirect from https to http://127.0.0.1:9"),
}


@pytest.mark.parametrize("reply", REPLIES)
@pytest.mark.parametrize("op", ["lumvex_image_list", "lumvex_image_view", "lumvex_image_file"])
def test_the_upstream_is_bounded(cli, api, upstream, reply, op):
    api.add("Silo", name="default")
    manifest = add_upstream_image(api, BLOB)
    behaviour, text = REPLIES[reply]
    if op == "lumvex_image_file" and reply == "endless":
        text = "blob size mismatch"  # read no further than its size and a piece
    behaviour(api, op)
    line = "image avail" if op == "lumvex_image_list" else f"image import {manifest['uuid']}"
    bounded(cli, f"{line} --source {upstream}", TIMEOUT).fails(1, text)
    assert not api.calls("image_import_create")
