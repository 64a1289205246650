"""Replies that a hostile or broken server sends: endless, huge, or not what they claim to be."""

import json

import pytest
from harness.program import SANITIZED
from standins import Reply, new_id


def test_an_endless_reply_is_cut_off_at_its_bound(cli, api):
    api.add("Project")
    api.endless("vpc_list", start=b'{"items": [')
    cli("vpc list").fails(1, "error (Transport): GET /v1/vpcs", "exceeds 33554432 bytes")


def test_a_reply_that_trickles_for_ever_ends_at_the_time_out(cli, api):
    api.add("Project")
    api.endless("vpc_list", piece=b" ", pause=0.01)
    run = cli("vpc list --timeout 2").fails(1, "(Timeout): the reply from http://127.0.0.1:")
    assert "did not end within 2s" in run.err and run.seconds < 5


@pytest.mark.skipif(SANITIZED, reason="a sanitizer needs more address space")
def test_running_out_of_memory_is_an_error_line(cli, api):
    silo = api.make("Silo", description="d" * 200)
    api.raw("silo_list", b"[" + b",".join([json.dumps(silo).encode()] * 60_000) + b"]")
    run = cli.shell("ulimit -v 80000 && exec corveladm silo list")
    run.fails(1, "out of memory\n")
    assert run.err.startswith("corveladm") and "terminate" not in run.err


@pytest.mark.parametrize("line", ["vpc list --limit 1", "cn list"])
def test_a_walk_of_empty_pages_ends(cli, api, line):
    api.add("Project")
    op = "cn_list" if line.startswith("cn") else "vpc_list"
    api.on(op, lambda call: Reply({"items": [], "next_page": new_id()}, checked=False))
    cli(line).fails(1, "the server sent 32 empty pages in a row without ending the listing")
    assert len(api.calls(op)) == 32
