"""Runs the tour and, on a terminal, leaves the user in a signed-in shell."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from harness.program import Corveladm
from standins import StandIn
from standins.channel_host import ChannelHost
from standins.identity.realms import add_system_realm

from . import datacenter, release

TOUR = Path(__file__).with_name("tour.txt")
EXAMPLES = Path(__file__).parents[2] / "examples"
WEEK = 7 * 86400

WELCOME = """\
This data center is simulated: a stand-in on this machine plays its control plane, and is gone
when the demo ends. corveladm is the real program. Your own configuration is not touched."""

INVITATION = """\
You are signed in to the simulated data center. Try `corveladm --help`, and Tab to complete.
Leave with `exit`."""

SHELL_START = r"""
source <(corveladm completion bash)
PS1='(simulated) \$ '
"""


def emphasised(text):
    plain = not sys.stdout.isatty() or os.environ.get("NO_COLOR")
    return text if plain else f"\033[1m{text}\033[0m"


def stops():
    """The commands of the tour, each with the heading that comes before it, if one does."""
    heading = None
    for line in TOUR.read_text().splitlines():
        if line.startswith("# "):
            heading = line
        elif line:
            yield heading, line
            heading = None


def run(cli, *argv, **how):
    return subprocess.run(argv, env=cli.environment(), cwd=cli.home, **how).returncode


def tour(cli):
    """Shows each command and its output, and gives the commands that failed."""
    failed = []
    for heading, command in stops():
        if heading:
            print(f"\n{emphasised(heading)}")
        print(f"\n$ {emphasised(command)}", flush=True)
        if run(cli, "bash", "-o", "pipefail", "-c", command, stdin=subprocess.DEVNULL) != 0:
            failed.append(command)
    return failed


def sign_in(api, identity, home):
    cli = Corveladm(home, api)
    cli.sign_in(identity, add_system_realm(identity), access_seconds=WEEK, refresh_seconds=WEEK)
    cli.configure(mfa_available=True)
    # Without an explicit endpoint, corveladm would prefer a real control plane on this machine.
    cli.env["CORVELADM_ENDPOINT"] = api.url
    cli.env.update({name: os.environ.get(name) for name in ("TERM", "NO_COLOR")})
    return cli


def main():
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda number, _: sys.exit(128 + number))

    with (
        StandIn("admin") as api,
        StandIn("identity") as identity,
        ChannelHost() as channel_host,
        tempfile.TemporaryDirectory(prefix="corvel-demo-") as home,
    ):
        identity.tokens = api.tokens
        datacenter.build(api)
        datacenter.add_console(api, identity)
        release.add_channel(api, channel_host)
        cli = sign_in(api, identity, Path(home))
        shutil.copytree(EXAMPLES, cli.home / "examples")

        print(WELCOME)
        failed = [f"failed: {command}" for command in tour(cli)]
        if problems := failed + api.violations + identity.violations:
            sys.exit("\n".join(["", *problems]))

        if sys.stdin.isatty() and sys.stdout.isatty():
            print(f"\n{INVITATION}\n", flush=True)
            run(cli, "bash", "--rcfile", cli.file(".bashrc", SHELL_START), "-i")


if __name__ == "__main__":
    main()
