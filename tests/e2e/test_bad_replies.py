"""Replies that a hostile or broken server sends: endless, huge, or not what they claim to be."""

import json

import pytest
from harness.program import BIN


def test_an_endless_reply_is_cut_off_at_its_bound(cli, api):
    api.add("Project")
    api.endless("vpc_list", start=b'{"items": [')
    cli("vpc list").fails(1, "error (Transport): GET /v1/vpcs", "exceeds 33554432 bytes")


def test_a_reply_that_trickles_for_ever_ends_at_the_time_out(cli, api):
    api.add("Project")
    api.endless("vpc_list", piece=b" ", pause=0.01)
    run = cli("vpc list --timeout 2").fails(1, "(Timeout): the reply from http://127.0.0.1:")
    assert "did not end within 2s" in run.err and run.seconds < 5


@pytest.mark.skipif("sanitize" in str(BIN), reason="a sanitizer needs more address space")
def test_running_out_of_memory_is_an_error_line(cli, api):
    silo = api.make("Silo", description="d" * 200)
    api.raw("silo_list", b"[" + b",".join([json.dumps(silo).encode()] * 60_000) + b"]")
    run = cli.shell("ulimit -v 80000 && exec corveladm silo list")
    run.fails(1, "out of memory\n")
    assert run.err.startswith("corveladm") and "terminate" not in run.err
