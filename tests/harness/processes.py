"""A running program, on pipes or on a terminal. Neither outlives its test."""

import contextlib
import os
import pty
import re
import select
import signal
import subprocess
import termios
import time

from .outcome import Outcome

PATIENCE = 60  # seconds; generous, since only a test that fails waits this long


def _text(data):
    return (data or b"").decode(errors="surrogateescape")


def _bytes(text):
    return text.encode(errors="surrogateescape") if isinstance(text, str) else text


class Process:
    """A program in a session of its own, so without a controlling terminal."""

    def __init__(self, argv, env, cwd, stdin=None, **streams):
        self.argv = argv
        self._input = _bytes(stdin)
        self._started = time.monotonic()
        source = subprocess.DEVNULL if stdin is None else subprocess.PIPE
        streams = {"stdin": source, "stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **streams}
        self.popen = subprocess.Popen(argv, env=env, cwd=cwd, start_new_session=True, **streams)

    def wait(self, timeout=PATIENCE):
        __tracebackhide__ = True
        try:
            out, err = self.popen.communicate(self._input, timeout)
        except subprocess.TimeoutExpired:
            self.signal(signal.SIGKILL)
            outcome = _outcome(self, *map(_text, self.popen.communicate()))
            raise AssertionError(f"still running after {timeout} s\n{outcome}") from None
        return _outcome(self, _text(out), _text(err)).sound()

    def signal(self, number):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.popen.pid, number)

    def kill(self):
        self.signal(signal.SIGKILL)
        return self.wait()

    def close(self):
        if self.popen.returncode is None:
            self.kill()


class Terminal:
    """A program whose three streams, and controlling terminal, are a pseudo-terminal."""

    def __init__(self, argv, env, cwd, size=(24, 120), **streams):
        self.argv = argv
        self._started = time.monotonic()
        self._shown = b""
        self._seen = 0
        self._master, slave = pty.openpty()
        termios.tcsetwinsize(slave, size)
        streams = {"stdout": slave, "stderr": slave, **streams}
        self.popen = subprocess.Popen(
            ["setsid", "--ctty", *argv], env=env, cwd=cwd, stdin=slave, **streams
        )
        os.close(slave)

    @property
    def text(self):
        """All that has been shown so far, echo included, with plain line feeds."""
        return _text(self._shown).replace("\r\n", "\n")

    def expect(self, wanted, timeout=PATIENCE):
        """Waits for a text or a compiled pattern, after the one that was last waited for."""
        __tracebackhide__ = True
        pattern = re.compile(re.escape(wanted)) if isinstance(wanted, str) else wanted
        deadline = time.monotonic() + timeout
        while not (found := pattern.search(self.text, self._seen)):
            assert self._read(deadline), f"{wanted!r} did not appear in\n{self.text}"
        self._seen = found.end()
        self.match = found
        return self

    def send(self, keys):
        os.write(self._master, _bytes(keys))
        return self

    def line(self, text=""):
        return self.send(text + "\n")

    def secret(self, text):
        """Types a line once echo is off, as a person would who is slower than the program."""
        return self._await_mode_off(termios.ECHO, "echo").line(text)

    def keys(self, keys):
        """Types once the program reads single keys; earlier, the terminal would handle them."""
        return self._await_mode_off(termios.ICANON, "line editing").send(keys)

    @property
    def echoes(self):
        return bool(termios.tcgetattr(self._master)[3] & termios.ECHO)

    def wait(self, timeout=PATIENCE):
        """The outcome, in which `out` and `err` are both all that the terminal showed."""
        __tracebackhide__ = True
        deadline = time.monotonic() + timeout
        while self._read(deadline):
            pass
        assert time.monotonic() < deadline, f"still running after {timeout} s\n{self.text}"
        self.popen.wait(timeout)
        return _outcome(self, self.text, self.text).sound()

    def close(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait()
        os.close(self._master)

    def _await_mode_off(self, mode, name):
        deadline = time.monotonic() + PATIENCE
        while termios.tcgetattr(self._master)[3] & mode:
            assert time.monotonic() < deadline, f"{name} stayed on after\n{self.text}"
            time.sleep(0.005)
        return self

    def _read(self, deadline):
        if not select.select([self._master], [], [], max(0, deadline - time.monotonic()))[0]:
            return False
        try:
            data = os.read(self._master, 65536)
        except OSError:  # how a terminal says that its last user has gone
            return False
        self._shown += data
        return bool(data)


def _outcome(run, out, err):
    return Outcome(run.argv, run.popen.returncode, out, err, time.monotonic() - run._started)
