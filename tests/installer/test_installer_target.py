"""`make installer`'s script: its page installs the example machine when clicked through in the
page tests' browser, and Ctrl-C leaves nothing of it running."""

import os
import queue
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

from harness.program import BIN, ROOT

CLICK_THROUGH = Path(__file__).with_name("click-through.mjs")


def descendants(pid):
    """The processes below `pid`, each with its start time so that a reused id does not count."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        children.setdefault(int(fields[1]), []).append((int(entry.name), fields[19]))
    found, below = [], [pid]
    while below:
        for child in children.get(below.pop(), []):
            found.append(child)
            below.append(child[0])
    return found


def alive(process):
    """Whether it still runs: an ended one that nobody has reaped yet does not."""
    pid, started = process
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return False
    return fields[19] == started and fields[0] != "Z"


def test_the_page_installs_to_the_end_and_ctrl_c_leaves_nothing_running(tmp_path):
    script = subprocess.Popen(
        [sys.executable, "-m", "installer", "--port", "0"], cwd=ROOT / "tests",
        env={**os.environ, "PYTHONPATH": str(ROOT / "tests"), "CORVEL_BIN": str(BIN)},
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in script.stdout], daemon=True).start()
    shown = []

    def until(start, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = lines.get(timeout=0.5)
            except queue.Empty:
                continue
            shown.append(line)
            if line.startswith(start):
                return line.split(":", 1)[1].strip() if ":" in line else line
        raise AssertionError(f"no line starting {start!r} within {seconds} s:\n{''.join(shown)}")

    try:
        url = until("The installer's page:", 60)
        fingerprint = until("Its certificate:", 5)
        pin = until("PIN:", 5)
        clicked = subprocess.run(
            ["node", "--test", CLICK_THROUGH], capture_output=True, text=True, timeout=600,
            env={**os.environ, "INSTALLER_URL": url, "INSTALLER_PIN": pin,
                 "INSTALLER_FINGERPRINT": fingerprint})
        assert clicked.returncode == 0, clicked.stdout + clicked.stderr + "".join(shown)
        until("The machine: installed.", 30)

        started = descendants(script.pid)
        assert any(b"corvel-setupd" in Path(f"/proc/{pid}/cmdline").read_bytes()
                   for pid, _ in started)
        script.send_signal(signal.SIGINT)
        assert script.wait(timeout=60) == 0
        assert [process for process in started if alive(process)] == []
    finally:
        if script.poll() is None:
            os.killpg(script.pid, signal.SIGKILL)
            script.wait()
