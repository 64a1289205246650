"""What holds for every command of the tree, whatever its server does."""

import functools
import json
import re
import socket
from concurrent.futures import ThreadPoolExecutor

import pytest

from .escapes import ESCAPES, Spoiler
from .hints import (
    DISPENSABLE,
    FILLED_REFUSALS,
    HINTS,
    INTERACTIVE,
    OFFLINE,
    ON_THE_HOST,
    PATIENT,
    SPOILED_REFUSALS,
)
from .scene import Scene
from .tree import COMMANDS, ONLINE, TREE

GATEWAY_PAGE = f"<html><body><h1>Internal Server Error</h1>{ESCAPES}</body></html>"

FAULTS = {
    "401": lambda api, op: api.fail(op, 401, f"who are you{ESCAPES}"),
    "500": lambda api, op: api.raw(op, GATEWAY_PAGE, 500, {"content-type": "text/html"}),
    "truncation": lambda api, op: api.truncate(op),
    "silence": lambda api, op: api.hang(op),
}
PROMPT_FAULTS = ["401", "500", "truncation"]
SILENCE_LIMITS = [1, 10]  # seconds of --timeout; the second for a machine under load

# The first is refused by every command that heeds output flags; the others by some.
BAD_OUTPUT_FLAGS = [
    "--json --no-headers",
    "--output no_such_column",
    "--output id,,name",
    "--sort no_such_column",
]


def every(commands):
    return pytest.mark.parametrize("command", commands, ids=str)


def assert_no_escapes(outcome):
    __tracebackhide__ = True
    try:
        json.loads(outcome.out)
        shown = outcome.err
    except ValueError:
        shown = outcome.out + outcome.err
    assert not re.search("[\x00-\x08\x0b-\x1f\x7f-\x9f]", shown), f"raw escapes in {shown!a}"


def assert_told_of_failure(outcome, fault):
    __tracebackhide__ = True
    assert 1 <= outcome.code <= 5 and outcome.err, f"{fault} went unreported\n{outcome}"


@functools.cache
def usual_course(command):
    """The operations that a command calls when all is well, and those that change things."""
    with Scene() as scene:
        scene.run(command).ok()
        assert scene.calls(), f"`{command}` sent no request; see hints.py"
    ops = list(dict.fromkeys(call.op for call in scene.calls()))
    return ops, {call.op for call in scene.changes()}


def meet(command, op, fault, timeout=None):
    """Runs a command with one of its operations at fault, and tells whether it was sent."""
    with Scene() as scene:
        for service in scene.services:
            if service.serves(op):
                FAULTS[fault](service, op)
        outcome = scene.run(command, timeout=timeout)

    # Such a change has been made, and a command that looks afterwards may rightly say so.
    landed = fault == "truncation" and any(call.op == op for call in scene.changes())
    sent = [call.op for call in scene.calls()]
    looked = op in sent[:-1]

    assert_no_escapes(outcome)
    if not (landed and looked or op in DISPENSABLE.get(command.path, ())):
        assert_told_of_failure(outcome, f"{fault} in {op}")
    return op in sent


def meet_silence(command, op):
    # Under load, an earlier request may run out of the short limit first, which proves nothing.
    for limit in SILENCE_LIMITS:
        if meet(command, op, "silence", timeout=limit):
            return
    raise AssertionError(f"{op} was never sent: an earlier request ran out of time")


def ride_out_silence(command, op):
    """A command that sits out an outage must go on once the server answers again."""
    with Scene() as scene:
        for service in scene.services:
            if service.serves(op):
                service.hang(op, times=1)
        outcome = scene.run(command, timeout=SILENCE_LIMITS[-1])
        asked = [call.op for call in scene.calls()].count(op)
    assert asked > 1 and outcome.code == 0, f"gave up after silence in {op}\n{outcome}"


def test_the_hints_name_commands_that_exist():
    named = {*HINTS, *OFFLINE, *ON_THE_HOST, *INTERACTIVE, *DISPENSABLE, *PATIENT, *FILLED_REFUSALS, *SPOILED_REFUSALS}
    assert named <= TREE.keys()


def test_help_renders(cli):
    def check(path):
        for flag in ("-h", "--help"):
            assert f"Usage: corveladm {path}" in cli(path, flag).ok().out

    with ThreadPoolExecutor(4) as pool:
        list(pool.map(check, TREE))


def test_a_silent_server_is_given_up_on():
    def check(command):
        ops, _ = usual_course(command)
        for op in {ops[0], ops[-1]}:
            if op in PATIENT.get(command.path, ()):
                ride_out_silence(command, op)
            else:
                meet_silence(command, op)

    # One test, so that the waits overlap. The storage commands near the end of the tree have a
    # limit of their own, of half a minute: they go first. The first course fills the stand-ins'
    # caches, which would otherwise be filled by every thread at once.
    usual_course(ONLINE[-1])
    with ThreadPoolExecutor(32) as pool:
        runs = {command: pool.submit(check, command) for command in reversed(ONLINE)}
    failures = [f"{command}: {run.exception()}" for command, run in runs.items() if run.exception()]
    assert not failures, "\n".join(failures)


@every([command for command in COMMANDS if command.path in OFFLINE])
def test_offline_commands_need_no_server(command):
    with Scene() as scene:
        scene.run(command).ok()
        assert not scene.calls()


@every([command for command in COMMANDS if command.path in INTERACTIVE])
def test_interactive_commands_report_a_failure_on_their_terminal(command):
    for fault in PROMPT_FAULTS:
        with Scene() as scene:
            FAULTS[fault](scene.api, "*")
            outcome = scene.cli.pty(command.words(scene.names)).wait()
            assert scene.calls()
        assert_told_of_failure(outcome, fault)
        assert_no_escapes(outcome)


@every(ONLINE)
def test_faults(command):
    ops, changes = usual_course(command)

    check_refused_connection(command)
    for op in ops:
        for fault in PROMPT_FAULTS if op in (ops[0], ops[-1], *changes) else ["500"]:
            meet(command, op, fault)

    check_escapes(command, fill=False)
    check_escapes(command, fill=True)
    if command.takes("dry-run"):
        assert changes, f"`{command}` changes nothing, so its dry run proves nothing; see scene.py"
        check_dry_run(command)
    if not changes:
        check_escapes(command, "--long", fill=True)
        return

    for flags in BAD_OUTPUT_FLAGS:
        check_output_flags(command, flags.split())


def check_refused_connection(command):
    # A port that is held and not listened on, so that no other test's server can appear there.
    with Scene() as scene, socket.socket() as held:
        held.bind(("127.0.0.1", 0))
        scene.redirect(f"http://127.0.0.1:{held.getsockname()[1]}")
        assert_told_of_failure(scene.run(command), "a refused connection")


def check_escapes(command, *flags, fill):
    """The command must show what it was sent, so it must get as far as it does unspoiled."""
    with Scene() as scene:
        spared = {*command.words(scene.names), *scene.landmarks}
        for service in scene.services:
            service.spoil("*", Spoiler(service, spared, fill))
        outcome = scene.run(command, *flags, strictly=False)
        asked = scene.calls()
    assert_no_escapes(outcome)

    refusal = (FILLED_REFUSALS if fill else {}).get(command.path) or SPOILED_REFUSALS.get(command.path)
    if flags and outcome.code == 2 and not asked:
        return  # flags that this command refuses, and rightly before it asks
    if outcome.code and refusal:
        assert refusal in outcome.err, f"refused, but not because {refusal!r}\n{outcome}"
    else:
        outcome.ok()


def check_dry_run(command):
    with Scene() as scene:
        outcome = scene.run(command, "--dry-run").ok()
        assert not scene.changes(), f"a dry run sent {scene.changes()}\n{outcome}"


def check_output_flags(command, flags):
    with Scene() as scene:
        outcome = scene.run(command, *flags)
        assert outcome.code == 0 or not scene.changes(), f"refused after a change\n{outcome}"
