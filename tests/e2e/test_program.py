"""The commands in which the program describes itself."""

import os
import re
import signal

import pytest
from standins import new_id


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


def test_every_example_of_the_agent_guide_parses(cli):
    guide = cli("llms.txt").ok().out.split("\n## Commands\n")[0]
    examples = re.findall(r"`corveladm ([a-z][^`]*)`", guide)
    assert len(examples) > 15

    cli.sign_out()
    for example in examples:
        # <N> stands for a number, and every other placeholder for a name or an id.
        line = re.sub(r"<N>", "1", re.sub(r"\[.*\]", "", example))
        line = re.sub(r"<[\w-]+>", new_id(), line)
        # A command that is only named, without any argument, may well need some.
        only_named = re.fullmatch(r"[a-z ]+", example)
        run = cli(f"{line} --help" if only_named else line, stdin="")
        assert not run.err.startswith("error: "), example


def test_a_closed_standard_descriptor_is_not_taken_by_a_connection(cli, api):
    api.hang("silo_list")
    pid = cli.shell("corveladm silo list --timeout 10 <&- >&- 2>&- & echo $!").out.strip()
    api.wait_for("silo_list")
    targets = {os.readlink(f"/proc/{pid}/fd/{fd}") for fd in (0, 1, 2)}
    os.kill(int(pid), signal.SIGKILL)
    assert targets == {"/dev/null"}
