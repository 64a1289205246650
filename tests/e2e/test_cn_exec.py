"""`cn exec`, through the real ssh to real servers."""

import itertools
import json
import shlex

import pytest

from harness.program import SANITIZED
from standins.sshd import Sshd

# Ends by itself once the test is over.
HANG = 'while [ -d "$HOME" ]; do sleep 0.1; done'

# On a loaded machine ssh must not give up before the deadline under test does.
PATIENCE = "-o ConnectTimeout=300"


@pytest.fixture
def sshd(cli):
    with Sshd() as servers:
        cli.tool("ssh", f'exec /usr/bin/ssh -F {servers.client_config} {PATIENCE} "$@"')
        yield servers


@pytest.fixture
def node(api, sshd):
    """Registers a node that answers, and gives its home."""

    def add(name, **fields):
        address, home = sshd.add_node(name)
        api.add("CnView", hostname=name, admin_ip=address, **fields)
        return home

    return add


def test_a_command_is_read_by_the_remote_shell(cli, api, node):
    node("cn1")
    words = ["printf '%s\\033[1m'", '"${HOME##*/}  it\'s";', "printf warn >&2"]
    run = cli("cn exec cn1", api.one("CnView").key, "--", *words).ok()
    assert run.lines == [
        "fanning out to 1 CN",
        "=== cn1 [127.0.0.2] ok",
        "cn1  it's\x1b[1m",
        "1 of 1 succeeded",
    ]
    assert run.err == "warn\n"


def test_a_script_gets_its_arguments_literally_and_is_removed(cli, node):
    home = node("cn1")
    script = r'stat -c %a "$0"; printf "<%s>" "$@"; printf "\377" >&2; exit 3'
    cli.file("fix.sh", f"#!/bin/sh\n{script}\n")
    arguments = ["it's", "", "a  b", '$(touch x) `id` "q" \\', "*", "two\nlines", "--all"]

    run = cli("cn exec cn1 -j --script fix.sh --", *arguments)
    run.fails(1, "failed on 1 of 1 CNs: cn1")
    (outcome,) = json.loads(run.out)
    assert list(outcome.items())[1:] == [
        ("hostname", "cn1"),
        ("admin_ip", "127.0.0.2"),
        ("exit_code", 3),
        ("timed_out", False),
        ("error", None),
        ("stdout", "700\n" + "".join(f"<{argument}>" for argument in arguments)),
        ("stderr", "\ufffd"),
    ]
    assert [path.name for path in home.rglob("*")] == ["var", "tmp"]


def test_a_node_that_quits_early_does_not_stop_the_others(cli, node):
    (node("quits") / "var/tmp").rmdir()  # so that it exits with the script unread
    node("fine")
    padding = "#" * (4 << 20)  # more than every buffer on the way holds
    cli.file("big.sh", f"#!/bin/sh\necho begun; exit\n{padding}")

    run = cli("cn exec quits fine --parallel 1 --script big.sh")
    run.fails(1, "failed on 1 of 2 CNs: quits", "mktemp: failed to create")
    assert run.out.splitlines()[1:] == [
        "=== quits [127.0.0.2] exit 1",
        "=== fine [127.0.0.3] ok",
        "begun",
    ]


# A node's share is a few MiB; the program must never come near this.
ADDRESS_SPACE_KIB = 256 << 10
CAP = 4 << 20


@pytest.mark.parametrize("structured", [False, True], ids=["table", "json"])
def test_a_node_that_prints_without_end_is_stopped_at_its_cap_and_the_others_print(
        cli, node, structured):
    for name in ("a", "floods", "c"):
        node(name)
    command = 'if [ "${HOME##*/}" = floods ]; then yes; else echo "done on ${HOME##*/}"; fi'
    line = f"cn exec a floods c {'-j' if structured else ''} -- {shlex.quote(command)}"

    bound = f"ulimit -v {ADDRESS_SPACE_KIB}; " if not SANITIZED else ""
    run = cli.shell(f"{bound}exec corveladm {line}")
    run.fails(1, "failed on 1 of 3 CNs: floods")
    assert "out of memory" not in run.err and "panicked" not in run.err
    stopped = f"printed more than {CAP} bytes and was stopped"
    if structured:
        a, c, floods = json.loads(run.out)
        assert [a["stdout"], c["stdout"]] == ["done on a\n", "done on c\n"]
        assert (a["exit_code"], c["exit_code"], floods["exit_code"]) == (0, 0, None)
        assert floods["error"] == stopped
        assert floods["stdout"] == "y\n" * (CAP // 2)
    else:
        assert "=== a [127.0.0.2] ok\ndone on a\n" in run.out
        assert "=== c [127.0.0.4] ok\ndone on c\n" in run.out
        assert f"=== floods [127.0.0.3] ERROR: {stopped}\n" + "y\n" * (CAP // 2) in run.out


def test_each_node_that_hangs_gets_a_deadline_of_its_own(cli, node):
    """No node has to be done in time, so the outcome is the same on the slowest machine."""
    node("a")
    node("b")

    run = cli("cn exec a b --parallel 1 --timeout 2", "--", f"echo begun; {HANG}")
    run.fails(1, "failed on 2 of 2 CNs: a, b")
    assert run.out.splitlines()[1:] == [
        "=== a [127.0.0.2] TIMED OUT after 2s",
        "=== b [127.0.0.3] TIMED OUT after 2s",
    ]
    assert run.seconds >= 4


@pytest.mark.parametrize("parallel, most", [(0, 1), (2, 2)])
def test_all_reaches_every_page_and_keeps_to_the_limit(cli, api, sshd, node, parallel, most):
    api.page_size = 2
    for name in ("d", "c", "b", "a"):
        node(name)
    node("pending", state="pending")
    api.add("CnView", hostname="no-address")

    await_the_others = f"until [ $(grep -c + log) -ge {most} ]; do sleep 0.05; done"
    command = f"cd $SHARED; echo +1 >> log; {await_the_others}; sleep 0.3; echo -1 >> log"
    outcomes = cli("cn exec --all -j --parallel", parallel, "--", command).json
    assert [outcome["hostname"] for outcome in outcomes] == ["a", "b", "c", "d"]

    steps = map(int, (sshd.shared / "log").read_text().split())
    assert max(itertools.accumulate(steps)) == most


def test_the_operators_ssh_option_wins(cli, node):
    home = node("cn1")
    run = cli("cn exec cn1 --ssh-opt StrictHostKeyChecking=yes -- touch reached")
    run.fails(1, "Host key verification failed")
    assert "exit 255" in run.out and not (home / "reached").exists()


def test_what_ssh_is_given_and_how_its_end_is_told(cli, api, tmp_path):
    api.add("CnView", hostname="cn\x1b1", admin_ip="192.0.2.1")
    cli.tool("ssh", 'printf "%s|" "$@"; kill -9 $$')
    assert cli("cn exec --all -- uptime -p").fails(1).out.splitlines()[1:] == [
        "=== cn?1 [192.0.2.1] killed by signal",
        "-o|BatchMode=yes|-o|ConnectTimeout=15|-o|StrictHostKeyChecking=accept-new|"
        "root@192.0.2.1|uptime -p|",
    ]

    run = cli("cn exec --all -- uptime", env={"PATH": tmp_path}).fails(1)
    assert "ERROR: failed to spawn ssh: No such file or directory" in run.out


@pytest.mark.parametrize(
    "line, code, text",
    [
        ("cn1", 1, "nothing to run"),
        ("cn1 --script gone.sh", 1, "read script gone.sh"),
        ("cn1 cn9 -- true", 3, 'no CN with name or id "cn9"'),
        ("cn1 cn2 -- true", 1, "has no recorded admin IP to dial"),
        ("--all -- true", 1, "no approved CNs with a recorded admin IP"),
        ("cn1 --all -- true", 2, "cannot be used with"),
        ("cn1 -j -H -- true", 2, "-H omits"),
    ],
)
def test_refusals_contact_no_node(cli, api, line, code, text):
    api.add("CnView", hostname="cn1", state="disabled", admin_ip="192.0.2.1")
    api.add("CnView", hostname="cn2")
    cli.tool("ssh", "touch dialled")
    cli(f"cn exec {line}").fails(code, text)
    assert not (cli.home / "dialled").exists()
