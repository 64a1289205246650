"""The commands in which the program describes itself."""

import os

import pytest


@pytest.mark.parametrize(
    "line", ["--help", "vpc list --help", "--version", "completion bash", "llms.txt",
             "llms-full.txt", "api-version"],
)
def test_needs_no_session_no_connection_and_no_certificates(cli, api, line):
    cli.sign_in(access_seconds=-1)
    # Nobody writes to the pipe, so a program that opened it would never come back.
    trap = cli.home / "certificates.pem"
    os.mkfifo(trap)
    run = cli(line, env={"SSL_CERT_FILE": trap, "CORVEL_DC_ANCHORS": trap, "LD_DEBUG": "files"})

    assert run.ok().out
    assert api.connections == 0
    assert "libcurl" not in run.err

    cli.file(cli.config_path, "{ broken")
    assert cli(line).ok().out == run.out


def test_api_version_is_the_one_that_requests_carry_whatever_the_output_flags(cli, api):
    cli("silo list").ok()
    line = '{"admin":"%s"}\n' % api.call("silo_list").headers["api-version"]
    assert cli("api-version").ok().out == cli("api-version --format yaml").ok().out == line


def test_the_agent_guides_go_on_with_the_visible_commands(cli):
    guide, index = cli("llms.txt").ok().out.split("\n## Commands\n")
    assert guide.startswith("# corveladm\n")
    assert "- `corveladm completion <SHELL>`: Print a shell completion script\n" in index

    full = cli("llms-full.txt").ok().out
    assert full.startswith(guide + "\n## Command reference\n")
    assert "### corveladm vpc create\n" in full and "- `--clear-scope`: " in full
    assert "api-version" not in index + full
