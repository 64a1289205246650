"""`intent edit`, in a terminal multiplexer where the screen matters and on a bare pty elsewhere."""

import json
import shlex
import signal
import subprocess
import time
from pathlib import Path

import pytest
from harness.processes import PATIENCE
from standins.admin.intent import commit_intent

ROOT = Path(__file__).parents[2]
GENESIS = json.loads((ROOT / "libs/corvel-config-tui/tests/genesis.json").read_text())
FACTS = json.loads((ROOT / "examples/multi-node/facts.json").read_text())

XTERM = {"TERM": "xterm-256color"}
ENTER_SCREEN, LEAVE_SCREEN, SHOW_CURSOR = "\x1b[?1049h", "\x1b[?1049l", "\x1b[?25h"
CLOSED = "interview closed without accepting; nothing proposed"


class Tmux:
    """One window of a private server, which stays open when its command has ended."""

    def __init__(self, cli):
        self._cli = cli

    def __call__(self, *words):
        argv = ["tmux", "-u", "-f", "/dev/null", "-S", "tmux.sock", *words]
        options = {"env": self._cli.environment(), "cwd": self._cli.home, "encoding": "utf-8"}
        return subprocess.run(argv, capture_output=True, check=False, **options).stdout

    def start(self, command):
        script = f"{shlex.quote(str(self._cli.path))} {command}; echo exit code $?; cat"
        self("new-session", "-d", "-x", "110", "-y", "50", "sh", "-c", script)
        return self

    def keys(self, *keys):
        self("send-keys", *keys)
        return self

    def shows(self, *texts):
        __tracebackhide__ = True
        deadline = time.monotonic() + PATIENCE
        while not all(text in (screen := self("capture-pane", "-p")) for text in texts):
            assert time.monotonic() < deadline, f"{texts} did not appear in\n{screen}"
            time.sleep(0.02)
        return self


@pytest.fixture
def tmux(cli):
    yield (window := Tmux(cli))
    window("kill-server")


def test_an_edit_goes_through_the_review_page_to_a_proposal(cli, api, tmux):
    commit_intent(api, GENESIS, FACTS)
    tmux.start("intent edit --out copy.json")
    tmux.shows("✓ Services   6 Review", "cluster intent revision 1", "lossless", "on this machine")

    tmux.keys("Escape").shows("Which services").keys("[", "Up").shows("▸ NTP servers")
    tmux.keys("Home", "eu.", "End", ", time.example.com")
    tmux.shows("eu.ntp.example.com, time.example.com▏")

    tmux("resize-window", "-x", "2", "-y", "2")
    tmux.keys("Enter")
    tmux("resize-window", "-x", "130", "-y", "50")
    tmux.keys("Enter").shows("accepts this document for proposal", " " * 50 + "step 6/6")

    tmux.keys("Enter").shows("wrote the accepted document to copy.json", "successor to revision 1?")
    tmux.keys("y", "Enter").shows("approve with:", "exit code 0")

    ntp = ["eu.ntp.example.com", "time.example.com"]
    edited = {**GENESIS, "datacenter": {**GENESIS["datacenter"], "ntp": ntp}}
    assert api.call("cluster_intent_plan").json == {"answers": edited}
    assert api.one("ClusterIntentProposal")["canonical_answers"] == edited
    assert json.loads((cli.home / "copy.json").read_text()) == edited


def test_an_untouched_document_proposes_nothing(cli, api):
    commit_intent(api, GENESIS)
    cli.file("facts.json", '"not a snapshot"')
    terminal = cli.pty("intent edit --yes --facts facts.json", env=XTERM)
    terminal.expect("lossless").send("\r").expect("no changes against revision 1").wait().ok()
    assert api.call("cluster_intent_plan").json == {"answers": GENESIS, "facts": "not a snapshot"}


def test_a_lossy_document_is_confirmed_and_a_failed_copy_stops_it(cli, api):
    commit_intent(api, {"nodes": [{"id": "lab-1", "rack": 7}]})
    terminal = cli.pty("intent edit --yes --out missing/copy.json", env=XTERM)
    terminal.expect("/nodes/0/rack").send("\r\r").expect("proposal").send("y")
    terminal.wait().fails(1, "write missing/copy.json")
    assert not api.changes()


@pytest.mark.parametrize("way_out", ["\x03y", "\r", signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
def test_every_way_out_restores_the_terminal(cli, api, way_out):
    commit_intent(api, GENESIS)
    terminal = cli.pty("intent edit", env=XTERM).expect(ENTER_SCREEN).expect("step 6/6")
    assert not terminal.echoes

    if isinstance(way_out, str):
        terminal.send(way_out)
    else:
        terminal.popen.send_signal(way_out)
    terminal.expect(SHOW_CURSOR).expect(LEAVE_SCREEN)

    if way_out == "\x03y":
        terminal.expect(CLOSED)
        assert not api.changes()
    assert terminal.wait().code == (0 if isinstance(way_out, str) else -way_out)
    assert terminal.echoes


def test_refusals_come_before_the_interview(cli, api):
    cli("intent edit").fails(1, "intent edit is an interactive TUI and stdout is not a terminal")
    assert not api.calls()

    commit_intent(api, GENESIS)
    for term in ("no-such-terminal", "dumb"):
        terminal = cli.pty("intent edit", env={"TERM": term})
        terminal.wait().fails(1, f'cannot draw on a terminal of type "{term}"')
        assert terminal.echoes

    commit_intent(api, {"datacenter": {}})
    run = cli.pty("intent edit", env=XTERM).wait()
    run.fails(1, "cannot seed the interview from the committed intent: cannot derive a mode: ")
