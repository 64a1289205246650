"""A hostile vendor site: `image nocloud-versions` ends within the time-out and in bounded memory
however the site answers."""

import time

import pytest

from harness.bounds import bounded
from standins import Reply

TIMEOUT = 2

REPLIES = {
    "silent": (lambda call: time.sleep(TIMEOUT + 3) or Reply(b"", 204, checked=False),
               "(Timeout): no response from https://127.0.0.1:"),
    "endless": (Reply(b"", 200, checked=False, endless=b"x" * 65536),
                "the reply body exceeds 16777216 bytes"),
    "trickle": (Reply(b"", 200, checked=False, endless=b" ", pause=0.2),
                "(Timeout): the reply from https://127.0.0.1:"),
    "to plain http": (Reply(b"", 302, {"Location": "http://127.0.0.1:9/x"}, checked=False),
                      "will not follow a redirect from https to http://127.0.0.1:9"),
}


@pytest.mark.parametrize("reply", REPLIES)
def test_a_vendor_site_is_read_within_bounds(cli, standin, reply):
    server = standin()
    answer, text = REPLIES[reply]
    server.route("GET", "/sites/{path*}", answer, op="site")
    cli.env.update(CORVEL_NOCLOUD_TEST_MIRROR=server.https() + "/sites",
                   CORVEL_DC_ANCHORS=str(server.ca_file))
    cli.sign_out()
    bounded(cli, "image nocloud-versions fedora", TIMEOUT).fails(1, "listing Fedora releases", text)
