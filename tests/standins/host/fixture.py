"""A stand-in host for a test: a sandbox with a supervisor inside, and its folder outside.

    host.run("zfs list -H -o name zones")     # an Outcome, as the programs' runs give
    job = host.spawn([...]); job.wait()
    host.state()["zones"]                     # the fake's state, read under its lock
    with host.edit() as state: ...            # and changed
    host.calls("zfs")                         # the fake's log of every call of a tool
    host.fail("zfs", prefix=["destroy"], stderr="busy")
    host.kill_at(5, program="corveladm")      # SIGKILL it once the 5th tool call took effect
    host.path("/zones/x")                     # where a path inside lies outside
    host.add_address("10.0.0.5/32"); host.guest(uuid, "provisioned", delay=0.5)
    url = host.reach(api)                     # a stand-in service of the test, seen from inside

When the test ends, a call that the fake refused fails it, unless the test said it expects one.
"""

import base64
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

from harness.outcome import Outcome

from . import launcher

sys.path.insert(0, str(launcher.FAKE))
import state as fake_state  # noqa: E402

sys.path.remove(str(launcher.FAKE))

ENTER = launcher.HERE / "enter"
SUPERVISOR = launcher.HERE / "supervisor.py"


class Background:
    def __init__(self, host, argv, pid):
        self.host, self.argv, self.pid = host, argv, pid

    def signal(self, number):
        self.host.request({"op": "signal", "pid": self.pid, "signal": int(number)})

    def kill(self):
        self.signal(signal.SIGKILL)
        return self.wait()

    def wait_for_output(self, text, timeout=30):
        """Until the program's standard output holds `text`."""
        deadline = time.monotonic() + timeout
        while text not in (out := _text(self.host.request({"op": "output", "pid": self.pid})["out"])):
            assert time.monotonic() < deadline, f"{self.argv} did not print {text!r}: {out!r}"
            time.sleep(0.05)

    def wait(self, timeout=60):
        answer = self.host.request({"op": "wait", "pid": self.pid, "timeout": timeout})
        assert not answer.get("running"), f"{self.argv} still runs after {timeout} s"
        return Outcome(self.argv, answer["code"], _text(answer["out"]), _text(answer["err"]), 0.0)


def _text(data):
    return base64.b64decode(data).decode(errors="replace")


class StandinHost:
    def __init__(self, folder=None):
        self.folder = Path(folder or launcher.temporary_host())
        launcher.prepare(self.folder)
        self.fake = self.folder / "fake"
        self.socket = self.fake / "supervisor.sock"
        self.allow_refusals = False
        self._reached = 0
        self._reached_at = set()
        self.process = subprocess.Popen(
            [
                sys.executable,
                str(ENTER),
                "--host",
                str(self.folder),
                "--",
                "/usr/bin/python3",
                str(SUPERVISOR),
            ],
            stdin=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        deadline = time.monotonic() + 20
        while not self.socket.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                self.process.wait()
                shutil.rmtree(self.folder, ignore_errors=True)
                raise RuntimeError(
                    f"the stand-in host did not start: {self.process.stderr.read().decode()}"
                )
            time.sleep(0.005)

    def request(self, message):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.connect(str(self.socket))
            connection.sendall(json.dumps(message).encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = connection.recv(1 << 20)
                if not chunk:
                    raise RuntimeError("the supervisor hung up")
                data += chunk
        answer = json.loads(data)
        if "error" in answer:
            raise RuntimeError(f"supervisor: {answer['error']}")
        return answer

    @staticmethod
    def _argv(command):
        return shlex.split(command) if isinstance(command, str) else [str(word) for word in command]

    def run(self, command, input=None, env=None, timeout=120):
        argv = self._argv(command)
        data = input.encode() if isinstance(input, str) else input
        answer = self.request(
            {
                "op": "run",
                "argv": argv,
                "env": env or {},
                "timeout": timeout,
                "input": base64.b64encode(data or b"").decode(),
            }
        )
        return Outcome(
            argv, answer["code"], _text(answer["out"]), _text(answer["err"]), answer["seconds"]
        )

    def spawn(self, command, env=None):
        argv = self._argv(command)
        return Background(
            self, argv, self.request({"op": "spawn", "argv": argv, "env": env or {}})["pid"]
        )

    def serve(self, folder, port, probe="/"):
        """A plain HTTP server of `folder` on lo inside the host, once it answers `probe`."""
        server = self.spawn(["/usr/bin/python3", "-m", "http.server", str(port), "--bind",
                             "127.0.0.1", "--directory", folder])
        asked = f"import urllib.request; urllib.request.urlopen('http://127.0.0.1:{port}{probe}')"
        for _ in range(100):
            if self.run(["/usr/bin/python3", "-c", asked]).code == 0:
                return server
            time.sleep(0.05)
        server.kill()
        raise RuntimeError(f"nothing answers on port {port} in the stand-in host")

    def state(self):
        with fake_state.locked(self.fake) as current:
            return json.loads(json.dumps(current))

    def edit(self):
        return fake_state.locked(self.fake)

    def calls(self, tool=None):
        lines = (self.fake / "calls.jsonl").read_text().splitlines()
        records = [json.loads(line) for line in lines]
        return [r for r in records if tool is None or r["tool"] == tool]

    def fail(
        self,
        tool,
        argv=None,
        prefix=None,
        times=1,
        code=1,
        stderr="",
        stdout="",
        sleep=0,
        signal=None,
        binary=False,
        kill_caller=False,
        repeat=1,
    ):
        """The next `times` calls of the tool with that argv (exact, or by prefix) fail so.
        `kill_caller` ends the program that ran the tool first, as if it crashed there; `repeat`
        writes `stdout` that many times, or without end when it is 0."""
        fault = {
            "tool": tool,
            "argv": argv,
            "prefix": prefix,
            "times": times,
            "code": code,
            "stderr": stderr,
            "stdout": stdout,
            "sleep": sleep,
            "signal": int(signal or 0),
            "binary": binary,
            "kill_caller": kill_caller,
            "repeat": repeat,
        }
        with self.edit() as current:
            current["faults"].append(fault)

    def kill_at(self, call=1, program=None, in_place=False, tool=None, prefix=None, has=()):
        """SIGKILLs `program` (the nearest caller of that name; the tool's caller without one)
        once the `call`th call of a platform tool that it runs from now (of `tool`, with the argv
        `prefix` and every word of `has`, when given) has taken effect, or as it would start with
        `in_place`; the call is logged with "killed" set. Once only."""
        with self.edit() as current:
            current["kill"] = {"call": call, "program": program, "in_place": in_place,
                               "tool": tool, "prefix": prefix, "has": list(has)}

    def path(self, inside):
        inside = Path(inside)
        top = inside.parts[1]
        if top == ".corvel-fake":
            return self.fake.joinpath(*inside.parts[2:])
        if top in launcher.ROOT_FOLDERS or top == "dev":
            return self.folder / "root" / inside.relative_to("/")
        raise ValueError(f"{inside} is not in the host's folder")

    def listing(self, inside):
        """The names in a folder of the host, less the mount points that the launcher made there
        to show our folders at their own paths: a checkout under /tmp shows its first folder in
        the host's /tmp."""
        ours = list(launcher.staged_folders())
        return sorted(
            path.name
            for path in self.path(inside).iterdir()
            if not any(folder.is_relative_to(Path(inside) / path.name) for folder in ours)
        )

    def write(self, inside, data):
        """A file for the sandbox to own, as if it had written it itself."""
        path = self.path(inside)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data.encode() if isinstance(data, str) else data)
        if os.geteuid() == 0:
            owner = os.stat(self.folder)
            os.chown(path, owner.st_uid, owner.st_gid)
        return path

    def add_address(self, cidr):
        self.request({"op": "address", "cidr": cidr})

    def reach(self, service, address="127.0.0.1", port=80, names=()):
        """Makes a stand-in service of the test answer inside the host, and gives its URL there.

        Connections to `address` and `port` inside are carried to a Unix socket on which the
        service listens outside; one address may carry several ports. With `names`, it answers over TLS under a certificate for them
        that `ca_inside` lets a client trust, and each name resolves to `address` in /etc/hosts.
        """
        self._reached += 1
        folder = self.fake / "reach"
        folder.mkdir(exist_ok=True)
        outside = service.unix(folder / f"{self._reached}.sock", names)
        outside.chmod(0o777)
        if not address.startswith("127.") and address not in self._reached_at:
            self.add_address(f"{address}/32")
            self._reached_at.add(address)
        inside = f"/.corvel-fake/reach/{self._reached}.sock"
        self.request({"op": "forward", "address": address, "port": port, "socket": inside})
        if not names:
            return f"http://{address}:{port}"
        hosts = self.path("/etc/hosts")
        hosts.write_text(hosts.read_text() + "".join(f"{address} {name}\n" for name in names))
        self.write(self.ca_inside, service.ca_file.read_bytes())
        return f"https://{names[0]}" + ("" if port == 443 else f":{port}")

    ca_inside = "/etc/corvel-standin-ca.pem"

    def serve_control_plane(self, api):
        """`api` on the socket that a control-plane zone of this host would hold, open to all."""
        listening = self.path("/tmp/corveld.sock")
        api.unix(listening)
        os.chmod(listening, 0o777)
        api.tokens = None
        link = self.path("/zones/cp/root/data/run/corveld.sock")
        link.parent.mkdir(parents=True)
        link.symlink_to("/tmp/corveld.sock")
        return api

    def guest(self, uuid, outcome, delay=0.0, message=None):
        """What the zone's first boot does: "provisioned", "failed" (with message) or "nothing"."""
        with self.edit() as current:
            current.setdefault("guests", {})[str(uuid)] = {
                "outcome": outcome,
                "delay": delay,
                "message": message,
            }

    def founders(self, password, sso_password, api=None):
        """Zones named as genesis names its founders boot as their own software would: the
        FoundationDB zone authorizes its genesis and has a database that fdbcli creates once, the
        control-plane zone prints these one-time passwords and answers its health socket. The rest
        of the API on that socket is the control plane that the test reaches at the zone's
        address, asked under the token of `api` if it is given, as the socket's trusted caller."""
        corveld = {"kind": "corveld", "password": password, "sso_password": sso_password}
        if api is not None:
            corveld["token"] = api.token
        with self.edit() as current:
            current["founders"] = {"corvel-fdb0": {"kind": "fdb"}, "corvel-corveld": corveld}

    def bmc(self):
        """A simulated BMC on lo, which /usr/sbin/ipmitool reaches from now on as Debian's tool."""
        folder = launcher.HERE / "bmc"
        self.run("mkdir -p /var/run/ipmi_sim").ok()
        simulator = self.spawn(
            [
                "ipmi_sim",
                "-n",
                "-c",
                folder / "lan.conf",
                "-f",
                folder / "sim.emu",
                "-s",
                "/var/run/ipmi_sim",
            ]
        )
        with self.edit() as current:
            current["bmc"]["forward"] = {
                "host": "127.0.0.1",
                "port": 9623,
                "user": "admin",
                "password": "admin",
            }
        deadline = time.monotonic() + 20
        while not self.run("/usr/sbin/ipmitool mc info").code == 0:
            assert time.monotonic() < deadline, "the simulated BMC did not answer"
            time.sleep(0.05)
        return simulator

    def configure_zone(self, uuid, alias, brand="joyent"):
        """A zone configured by zonecfg, as the engine leaves one before it installs it."""
        self.run(
            ["zonecfg", "-z", uuid, "-f", "-"],
            input=f"create -b\nset zonepath=/zones/{uuid}\nset brand={brand}\nset uuid={uuid}\n"
            f'add attr; set name=alias; set type=string; set value="{alias}"; end\n',
        ).ok()

    def add_disk(self, name, **facts):
        """A disk of the host, with its device files: bus, vendor, product, size, serial, ssd..."""
        with self.edit() as current:
            current["disks"][name] = {"size": 1 << 40, **facts}
        for folder in ("dsk", "rdsk"):
            for part in ("", "s0", "s1", "s2", "p0", "p1"):
                (self.folder / "root" / "dev" / folder / f"{name}{part}").touch()

    def zlogin(self, zone, argv, stdout="", stderr="", code=0, prefix=False, echo=None,
               real=False, node=None):
        """What `zlogin ZONE ARGV...` answers inside a zone. `real` runs the program itself on the
        zone's root, /zones/ZONE/root; `node` is the address of the compute node whose ssh alone
        reaches the zone."""
        entry = {
            "argv": list(argv),
            "stdout": stdout,
            "stderr": stderr,
            "code": code,
            "prefix": prefix,
            "echo": echo,
        }
        if real:
            entry["root"] = f"/zones/{zone}/root"
        if node:
            entry["node"] = node
        with self.edit() as current:
            current["zlogin"].setdefault(str(zone), []).append(entry)

    def refusals(self):
        return [call for call in self.calls() if call.get("refused")]

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        refused = self.refusals()
        shutil.rmtree(self.folder, ignore_errors=True)
        if refused and not self.allow_refusals:
            argv = [" ".join([r["tool"], *r["argv"]]) for r in refused]
            raise AssertionError(f"the fake refused these calls: {argv}")
