"""Local input that never ends, or is no file: every read is bounded, and none of them blocks."""

import os

import pytest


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
