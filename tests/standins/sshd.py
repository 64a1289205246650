"""Compute nodes that answer SSH: the system's own sshd, on a loopback address for each node.

No part of it is privileged, and nothing of the machine's SSH set-up is read or written. The server
runs as an ordinary user (as `nobody` when the tests run as root), whom a private user database
calls "root". Each node has a home of its own, with a private stand-in for /var/tmp.
"""

import os
import shutil
import socketserver
import subprocess
import tempfile
import threading
from pathlib import Path

_NOBODY = 65534

_SERVER_CONFIG = """\
HostKey {root}/host_key
AuthorizedKeysFile {root}/client_key.pub
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
KexAlgorithms curve25519-sha256
SetEnv PATH={root}/bin:/usr/bin:/bin SHARED={root}/shared
"""

_CLIENT_CONFIG = """\
Host {address}
  Port {port}
  IdentityFile {root}/client_key
  IdentitiesOnly yes
  UserKnownHostsFile {root}/known_hosts
  GlobalKnownHostsFile /dev/null
  LogLevel ERROR
"""


class Sshd:
    """`ssh -F <client_config> root@<address>` reaches a node. All nodes can write to $SHARED."""

    def __init__(self):
        self._servers = []
        self._as_user = {"user": os.getuid(), "group": os.getgid()}
        if os.getuid() == 0:
            self._as_user = {"user": _NOBODY, "group": _NOBODY, "extra_groups": []}

        # Not under pytest's own temporary folder, which only its owner may enter.
        self._root = Path(tempfile.mkdtemp(prefix="corvel-sshd-", dir="/tmp"))
        self._root.chmod(0o755)
        self.shared = self._folder("shared")
        self.client_config = self._root / "ssh_config"

        for key in (self._root / "host_key", self._root / "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        self._hand_over(self._root / "host_key")
        self._hand_over(self._root / "client_key.pub")
        self._file("sshd_config", _SERVER_CONFIG.format(root=self._root))
        self._file("group", f"root:x:{self._as_user['group']}:\n")
        self._folder("bin")
        self._file("bin/mktemp", '#!/bin/sh\nexec /usr/bin/mktemp "$HOME$1"\n').chmod(0o755)

    def add_node(self, name):
        """Starts a node whose commands run in a folder of this name. Gives its address and home."""
        home = self._folder(name)
        self._folder(f"{name}/var")
        self._folder(f"{name}/var/tmp")
        account = "root:x:{user}:{group}::{home}:/bin/sh\n".format(home=home, **self._as_user)
        passwd = self._file(f"{name}.passwd", account)

        def serve(connection, *_):
            self._serve(connection, passwd)

        server = socketserver.ThreadingTCPServer((f"127.0.0.{len(self._servers) + 2}", 0), serve)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, args=[0.01], daemon=True).start()
        self._servers.append(server)

        address, port = server.server_address
        with self.client_config.open("a") as config:
            config.write(_CLIENT_CONFIG.format(address=address, port=port, root=self._root))
        return address, home

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for server in self._servers:
            server.shutdown()
            server.server_close()
        shutil.rmtree(self._root)

    def _serve(self, connection, passwd):
        subprocess.run(
            ["/usr/sbin/sshd", "-i", "-e", "-f", self._root / "sshd_config"],
            stdin=connection,
            stdout=connection,
            cwd="/",
            env={
                "LD_PRELOAD": "libnss_wrapper.so",
                "NSS_WRAPPER_PASSWD": passwd,
                "NSS_WRAPPER_GROUP": self._root / "group",
            },
            **self._as_user,
        )

    def _folder(self, name):
        (self._root / name).mkdir()
        return self._hand_over(self._root / name)

    def _file(self, name, text):
        (self._root / name).write_text(text)
        return self._hand_over(self._root / name)

    def _hand_over(self, path):
        os.chown(path, self._as_user["user"], self._as_user["group"])
        return path
