"""Local input that never ends, or is no file: every read is bounded, and none of them blocks."""

import os
import shlex
import socket
from pathlib import Path

import pytest

EXAMPLE = Path(__file__).parents[2] / "examples" / "single-node"


@pytest.mark.parametrize("anchors", ["/dev/zero", "/dev/urandom", "fifo"])
def test_dc_anchors_that_are_no_file_are_passed_over(cli, api, anchors):
    os.mkfifo(cli.home / "fifo")
    env = {"CORVEL_DC_ANCHORS": anchors, "SSL_CERT_FILE": api.ca_file, "CORVELADM_LOG": "warn"}
    run = cli("silo list --timeout 5 --endpoint", api.https(), env=env).ok()
    assert "is not a regular file" in run.err and run.seconds < 4


@pytest.mark.parametrize(
    "line, message",
    [
        ("login --username me --password-stdin < /dev/zero", "the line is longer than 65536 bytes"),
        ("setup apply --answers /dev/urandom --dry-run", "it is not a regular file"),
        ("setup apply --answers fifo --dry-run", "it is not a regular file"),
    ],
)
def test_an_endless_input_is_refused(cli, line, message):
    os.mkfifo(cli.home / "fifo")
    run = cli.shell(f"exec corveladm {line}")
    run.fails(1, message)


def test_standard_input_named_as_a_file_is_read(cli):
    line = "cat {answers} | corveladm setup apply --answers /dev/stdin --facts {facts} --dry-run"
    cli.shell(line.format(answers=shlex.quote(str(EXAMPLE / "answers.json")),
                          facts=shlex.quote(str(EXAMPLE / "facts.json")))).ok()


@pytest.mark.parametrize(
    "suffix, message",
    [
        ("?x=1", "has a query or a fragment"),
        ("#frag", "has a query or a fragment"),
        (" ", "holds white space or a control character"),
    ],
)
def test_an_endpoint_that_cannot_work_is_refused(cli, api, suffix, message):
    cli("silo list --endpoint", api.url + suffix).fails(2, f"the endpoint {message}")
    cli("login --username u --password-stdin --endpoint", api.url + suffix, stdin="pw\n").fails(
        2, message
    )
    assert not api.calls()


def test_a_base_path_is_joined_with_one_slash(cli, api):
    cli("silo list --endpoint", api.url + "/base/").sound()
    assert api.calls()[0].path == "/base/v1/system/silos"
    api.violations.clear()  # the stand-in serves no base path


def test_an_api_key_that_no_header_can_carry_is_a_usage_error(cli, api):
    cli("silo list --api-key", "a\nb").fails(2, "invalid bearer token characters")
    assert not api.calls()


@pytest.mark.parametrize("host", ["localhost.", "api.localhost"])
def test_loopback_names_never_go_through_a_proxy(cli, api, host):
    with socket.create_server(("127.0.0.1", 0)) as proxy:
        address = f"http://127.0.0.1:{proxy.getsockname()[1]}"
        endpoint = api.url.replace("127.0.0.1", host)
        cli("silo list --timeout 2 --endpoint", endpoint, env={"http_proxy": address}).sound()
        proxy.setblocking(False)
        with pytest.raises(BlockingIOError):
            proxy.accept()
