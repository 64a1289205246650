"""`make installer`: the installer's page, to try in a browser of this machine.

The single-node example's machine is laid out in a stand-in host (its disks, the stick it booted
from, its network with a gateway that serves names and time), and `corvel-setupd` starts there on
the host's lo as the install media starts it. A relay carries 127.0.0.1:PORT of this machine to it,
so that the browser sees the installer's own certificate. This program then plays the machine's
part that a person would: it pulls the stick when the installer waits for it, lets the machine go
down when it restarts, and boots the installed system, whose installer carries the page on to the
end. Ctrl-C stops it all; so does the end of either boot's installer when it ends on its own.

    PYTHONPATH=tests python3 -m installer [--port 8443]
"""

import argparse
import json
import os
import re
import signal
import socket
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

from harness.program import BIN  # noqa: E402
from standins.host.fixture import StandinHost  # noqa: E402
from test_setupd_page import on_its_network  # noqa: E402
from test_storage_phase import EXAMPLES, STICK, machine  # noqa: E402

from . import relay  # noqa: E402

BANNER = "/tmp/banner"
DOWN = "/tmp/gone-down"
INSIDE_SOCKET = "installer.sock"
COMPLETE = "/opt/corvel-setup/state/complete"
PIN = re.compile(r"(\d{3}) (\d{3})")
FINGERPRINT = re.compile(r"It is this one:\n\s+(\S+)")


class Stopped(Exception):
    pass


def say(text=""):
    print(text, flush=True)


def stop(number, frame):
    raise Stopped()


def running(host, job):
    return host.request({"op": "wait", "pid": job.pid, "timeout": 0}).get("running", False)


def exists(host, path):
    return host.run(["test", "-e", path]).code == 0


def banner(host, seconds=30):
    """The PIN and the certificate's fingerprint, once the installer has written its banner."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        path = host.path(BANNER)
        text = path.read_text(errors="replace") if path.exists() else ""
        pins, fingerprint = PIN.findall(text), FINGERPRINT.search(text)
        if pins and fingerprint:
            return " ".join(pins[-1]), fingerprint[1]
        time.sleep(0.05)
    raise RuntimeError(f"the installer wrote no banner within {seconds} s")


def listen(host, port):
    """127.0.0.1:`port` of this machine, carried to port 443 of the host's lo."""
    host.spawn(["/usr/bin/python3", HERE / "relay.py", f"/.corvel-fake/{INSIDE_SOCKET}", "443"])
    inside = host.fake / INSIDE_SOCKET
    deadline = time.monotonic() + 10
    while not inside.exists():
        if time.monotonic() > deadline:
            raise RuntimeError("the relay in the stand-in host did not start")
        time.sleep(0.02)

    def connect():
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.connect(str(inside))
        return connection

    listener = socket.create_server(("127.0.0.1", port), backlog=64)
    threading.Thread(target=relay.serve, args=(listener, connect), daemon=True).start()
    return listener


def guide(url, pin, fingerprint):
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    datacenter = answers["datacenter"]
    lan, first, last = datacenter["lan"], *datacenter["networks"]["external"]["provisionable"]
    say(f"The installer's page:  {url}")
    say(f"Its certificate:       {fingerprint}")
    say(f"PIN:                   {pin}")
    say()
    say("The browser warns about the certificate: it is the installer's own, made at its start;")
    say("compare its SHA-256 fingerprint with the one above. The machine is the single-node example")
    say(f"(examples/single-node). Its network is static: host {lan['host']}/24, gateway"
        f" {lan['gateway']}, console {lan['console']},")
    say(f"DNS {', '.join(datacenter['resolvers'])}, NTP {', '.join(datacenter['ntp'])}; the instances"
        f" take {first} to {last} on this host's network.")
    say("Ctrl-C stops the machine.")
    say()


def play(host, first):
    """The machine's own part, until its installer ends or is stopped."""
    pulled = down = False
    second = None
    installed = False
    while True:
        time.sleep(0.2)
        state = host.state()
        if not pulled and STICK in state["disks"] and any(
            call["argv"] == ["-a"] for call in host.calls("disklist")
        ):
            time.sleep(3)
            with host.edit() as machine_state:
                del machine_state["disks"][STICK]
            pulled = True
            say("The machine: the install media is removed.")
        if not down and state.get("rebooted"):
            time.sleep(2)
            host.write(DOWN, "")
            first.wait()
            down = True
            say("The machine: restarting from its disks.")
            host.run(["mount", "-F", "zfs", "zones/opt", "/opt"]).ok()
            second = host.spawn(["/usr/bin/bash", "/opt/corvel-setup/bin/resume.sh"])
        boot = second if down else first
        if not installed and second and exists(host, COMPLETE):
            installed = True
            say("The machine: installed. The page shows the result; Ctrl-C stops the machine.")
        if not running(host, boot):
            ended = boot.wait()
            say(f"The installer ended ({ended.code}).")
            if ended.code != 0:
                say(ended.out + ended.err)
            return 0 if installed and ended.code == 0 else 1


def take_the_terminal():
    """Ctrl-C is how this program is stopped, so it alone hears it: the make that started it then
    sees it end as it chose to, and does not report an interrupt. Gives back the group that had
    the terminal, or None."""
    try:
        terminal = sys.stdin.fileno()
        before = os.tcgetpgrp(terminal)
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(terminal, os.getpgrp())
    except (OSError, ValueError):
        return None
    return before


def give_back_the_terminal(before):
    if before is not None:
        try:
            os.tcsetpgrp(sys.stdin.fileno(), before)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(prog="make installer", description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=8443, help="the port on 127.0.0.1 (0: any)")
    parser.add_argument("--host", help="the stand-in host's folder (a temporary one by default)")
    options = parser.parse_args()
    terminal = take_the_terminal()
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)

    host = listener = None
    try:
        host = StandinHost(options.host)
        gateway = on_its_network(machine(host, "single-node"))
        with host.edit() as state:
            state["reboot_waits_for"] = DOWN
        first = host.spawn([BIN / "corvel-setupd", "--listen", "127.0.0.1:443", "--state-dir",
                            "/var/tmp/setupd", "--facts", "/root/media/facts.json",
                            "--corveladm", "/root/corveladm", "--banner-to", BANNER])
        pin, fingerprint = banner(host)
        listener = listen(host, options.port)
        guide(f"https://127.0.0.1:{listener.getsockname()[1]}/", pin, fingerprint)
        code = play(host, first)
        gateway.kill()
        return code
    except Stopped:
        # Stopping is what Ctrl-C asks for, and it went as asked.
        say("Stopping.")
        return 0
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if listener:
            listener.close()
        if host:
            host.allow_refusals = True
            host.close()
        give_back_the_terminal(terminal)


if __name__ == "__main__":
    sys.exit(main())
