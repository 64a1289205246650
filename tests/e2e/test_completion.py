"""The completion scripts, loaded into real interactive shells and driven with the Tab key."""

import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import termios
import time
from pathlib import Path

import pytest

BIN = Path(os.environ.get("CORVEL_BIN", Path(__file__).parents[2] / "build/dev/bin"))
PROGRAM = "completion-sample"

# How each shell starts, and what loads the script.
SHELLS = {
    "bash": ("bash --norc -i", "source ./script"),
    "zsh": ("zsh -f -i", "autoload compinit; compinit -u -D; source ./script"),
    "zsh-fpath": ("zsh -f -i", "fpath=($PWD $fpath); autoload compinit; compinit -u -D"),
    "fish": ("fish --no-config -i", "source ./script"),
    "elvish": ("elvish -norc", "eval (slurp < script)"),
}

# What is typed before Tab, and the words that the program then receives. Each completion has one
# answer, so a wrong offer beside the right one fails too.
CASES = [
    ("ins", "instance"),
    ("vm ex", "vm export"),
    ("-j --endpoint completion instance li", "-j --endpoint completion instance list"),
    ("--endpoint=x instance li", "--endpoint=x instance list"),
    ("instance le", "instance le"),
    ("instance ls --j", "instance ls --json"),
    ("instance ls --format ta", "instance ls --format table"),
    ("instance ls --format=ya", "instance ls --format=yaml"),
    ("instance export --format ta", "instance export --format tar"),
    ("instance export --fo", "instance export --format"),
    ("instance export --fa", "instance export --fa"),
    ("instance export --file note", "instance export --file notes.txt"),
    ("instance export --endpoint note", "instance export --endpoint note"),
    ("completion pow", "completion powershell"),
    ("help ins", "help instance"),
]

# Stands in for the program, so that the completed line can be read back from the terminal.
ECHO = '#!/bin/sh\necho "<<$*>>"\n'


def script_for(shell):
    return subprocess.check_output([BIN / PROGRAM, "completion", shell], text=True)


class Terminal:
    def __init__(self, command, home):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
        self.process = subprocess.Popen(
            ["setsid", "--ctty", *command.split()],
            stdin=slave,
            stdout=slave,
            stderr=slave,
            cwd=home,
            env={"HOME": str(home), "PATH": f"{home}/bin:/usr/bin:/bin", "TERM": "xterm"},
        )
        os.close(slave)

    def read_until(self, pattern):
        seen, deadline = "", time.monotonic() + 30
        while not (found := re.search(pattern, seen, re.S)):
            ready = select.select([self.master], [], [], max(0, deadline - time.monotonic()))[0]
            assert ready, f"the shell never printed {pattern!r}: {seen!r}"
            seen += os.read(self.master, 65536).decode(errors="replace")
        return found

    def wait_for_line_editor(self):
        """Keys sent before the editor takes over would be handled by the terminal itself."""
        deadline = time.monotonic() + 30
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            assert time.monotonic() < deadline, "the shell never prompted"
            time.sleep(0.01)

    def run(self, keys):
        self.wait_for_line_editor()
        os.write(self.master, keys.encode())
        return self.read_until(r"<<(.*?)>>").group(1)

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.master)


@pytest.fixture(params=SHELLS)
def terminal(request, tmp_path):
    command, load = SHELLS[request.param]
    for name in ("script", f"_{PROGRAM}"):
        (tmp_path / name).write_text(script_for(command.split()[0]))
    (tmp_path / "notes.txt").touch()
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin" / PROGRAM).write_text(ECHO)
    (tmp_path / "bin" / PROGRAM).chmod(0o755)

    terminal = Terminal(command, tmp_path)
    try:
        terminal.run(f"{load}; {PROGRAM} loaded\n")
        yield terminal
    finally:
        terminal.close()


def test_tab_completes_in_a_real_shell(terminal):
    # The first Enter may only accept the completion; otherwise the second is an empty line.
    completed = [(typed, terminal.run(f"{PROGRAM} {typed}\t\n\n")) for typed, _ in CASES]
    assert completed == CASES


def test_powershell_script_registers_a_completer_and_quotes_its_texts():
    script = script_for("powershell")
    assert f"Register-ArgumentCompleter -Native -CommandName '{PROGRAM}'" in script
    assert "'list\tList a node''s instances'" in script
