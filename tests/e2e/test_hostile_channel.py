"""A hostile channel host: silent, endless, trickling, larger than promised, cut short, or sending
the client to plain HTTP. Every road that reads it ends within its time-out and in bounded memory,
and leaves nothing behind."""

import os
import re

import pytest

from harness.bounds import bounded as bounded_run
from standins.channel_host import (
    TARGET, candidate, cut_short, endless, larger, redirect, silent, stalled_after, steady, trickle,
)

TIMEOUT = 2
OLD = "#!/bin/sh\necho old\n"


def bounded(cli, line):
    return bounded_run(cli, line, TIMEOUT)


@pytest.fixture
def install_dir(cli):
    folder = cli.home / "opt"
    folder.mkdir()
    (folder / "corveladm").write_text(OLD)
    (folder / "corveladm").chmod(0o755)
    return folder


DOCUMENT_REPLIES = {
    "silent": (lambda host: silent, "(Timeout): no response from https://127.0.0.1:"),
    "endless": (lambda host: endless, "the reply body exceeds"),
    "trickle": (lambda host: trickle, "(Timeout): the reply from https://127.0.0.1:"),
    "stalled": (lambda host: stalled_after(b"{"), "(Timeout): the reply from https://127.0.0.1:"),
    "cut short": (lambda host: cut_short(b"{"), "transfer closed with 10 bytes remaining"),
    "to plain http": (lambda host: redirect("http://127.0.0.1:9/x"),
                      "will not follow a redirect from https to http://127.0.0.1:9"),
}


@pytest.mark.parametrize("reply", DOCUMENT_REPLIES)
@pytest.mark.parametrize("line, document", [
    ("install --list", "channels/edge.json"),
    ("install --list", "channels/edge.json.minisig"),
    ("channel revisions", "channels/edge/index.json"),
    ("update corvelagent --check", "channels/edge.json"),
])
def test_channel_reads_are_bounded(cli, channel_host, reply, line, document):
    channel_host.index("edge", [("2026.01", "2026-01-02T03:04:05Z", "ci")])
    url = channel_host.publish("edge")
    behaviour, text = DOCUMENT_REPLIES[reply]
    channel_host.hostile["/" + document] = behaviour(channel_host)
    cli.tool("pelvo", "true")
    bounded(cli, f"{line} --channel-url {url}").fails(1, text)


@pytest.mark.parametrize("reply", DOCUMENT_REPLIES)
def test_versions_shows_what_runs_when_the_channel_is_hostile(cli, channel_host, reply):
    url = channel_host.publish("edge")
    channel_host.hostile["/channels/edge.json"] = DOCUMENT_REPLIES[reply][0](channel_host)
    run = bounded(cli, f"versions --channel-url {url}").ok()
    assert "warning: channel not read, targets unknown: " in run.err
    assert "control plane" in run.out


@pytest.mark.parametrize("reply", DOCUMENT_REPLIES)
@pytest.mark.parametrize("document", ["edge.json", "edge.json.minisig"])
def test_self_update_documents_are_bounded(cli, channel_host, install_dir, reply, document):
    url = channel_host.publish("edge", corveladm={TARGET: channel_host.cli_build("2026.02")})
    behaviour, text = DOCUMENT_REPLIES[reply]
    channel_host.hostile["/channels/" + document] = behaviour(channel_host)
    bounded(cli, f"self-update --channel-url {url} --install-dir {install_dir}").fails(1, text)
    assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]
    assert not list((cli.home / "tmp").iterdir())


TARBALL_REPLIES = {
    "silent": (lambda data: silent, "(Timeout): no response from https://127.0.0.1:"),
    "endless": (lambda data: endless, "sent more than the"),
    "larger than promised": (larger, "sent more than the"),
    "trickle": (lambda data: trickle, "(Timeout): the reply from https://127.0.0.1:"),
    "stalled": (lambda data: stalled_after(data[:10]), "announces"),
    "cut short": (lambda data: cut_short(data), "announces"),
    "to plain http": (lambda data: redirect("http://127.0.0.1:9/x"),
                      "will not follow a redirect from https to http://127.0.0.1:9"),
}


@pytest.mark.parametrize("reply", TARBALL_REPLIES)
def test_the_self_update_tarball_is_bounded_by_its_size(cli, channel_host, install_dir, reply):
    build = channel_host.cli_build("2026.02")
    url = channel_host.publish("edge", corveladm={TARGET: build})
    data = (channel_host.root / "artifacts/corveladm-2026.02.tar.gz").read_bytes()
    behaviour, text = TARBALL_REPLIES[reply]
    channel_host.hostile["/artifacts/corveladm-2026.02.tar.gz"] = behaviour(data)
    bounded(cli, f"self-update --channel-url {url} --install-dir {install_dir}").fails(1, text)
    assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]
    assert (install_dir / "corveladm").read_text() == OLD
    assert not list((cli.home / "tmp").iterdir())


def test_a_fixed_limit_is_named_without_the_hints_of_another(cli, channel_host, install_dir):
    url = channel_host.publish("edge", corveladm={TARGET: channel_host.cli_build("2026.02")})
    channel_host.hostile["/channels/edge.json"] = silent
    run = cli("self-update --timeout 0 --channel-url", url, "--install-dir", install_dir,
              timeout=60)
    run.fails(1, "no response from https://127.0.0.1:")
    assert re.search(r"after 30s (in all|without a byte|below 1024 bytes a second)\n", run.err)
    assert "--timeout" not in run.err and "operation list" not in run.err


@pytest.mark.parametrize("answer, failure", [
    ("exec sleep 60", "api-version did not answer within 2s"),
    ("exec yes '{\"admin\": 1}'", "api-version printed more than 65536 bytes"),
    ("exec tr '\\0' '{' < /dev/zero", "api-version printed more than 65536 bytes"),
])
def test_the_candidates_answer_is_bounded(cli, channel_host, install_dir, answer, failure):
    program = f'[ "$1" = api-version ] && {answer}\necho candidate\n'
    build = channel_host.cli_build("2026.02", "#!/bin/sh\n" + program)
    url = channel_host.publish("edge", corveladm={TARGET: build})
    bounded(cli, f"self-update --channel-url {url} --install-dir {install_dir}").fails(1, failure)
    assert (install_dir / "corveladm").read_text() == OLD


def test_a_slow_download_of_known_size_outlasts_the_time_out(cli, channel_host, install_dir):
    # Bytes that do not compress, sent steadily for about twice the time-out.
    program = candidate() + "# " + os.urandom(12000).hex() + "\n"
    build = channel_host.cli_build("2026.02", program)
    url = channel_host.publish("edge", corveladm={TARGET: build})
    data = (channel_host.root / "artifacts/corveladm-2026.02.tar.gz").read_bytes()
    channel_host.hostile["/artifacts/corveladm-2026.02.tar.gz"] = steady(data, len(data) // 4)
    run = cli(f"self-update --timeout {TIMEOUT} --channel-url {url} --install-dir {install_dir}")
    run.ok()
    assert run.seconds > TIMEOUT + 1
    assert (install_dir / "corveladm").read_text() == program
