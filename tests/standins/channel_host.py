"""A release channel host on loopback HTTPS, serving a tree that it signs with the build's test
publisher key. The program trusts the key and the authority of its certificate only in the builds
that make them (docs/build-settings.md)."""

import gzip
import hashlib
import http.server
import io
import json
import subprocess
import tarfile
import tempfile
import threading
import time
from pathlib import Path

from harness.program import BIN

from .authority import Authority

TRUST = BIN.parent / "test-trust"
TARGET = "x86_64-unknown-illumos"
UPDATED = "2026-01-15T10:00:00Z"


def sign(path, key=TRUST / "publisher.key"):
    """Writes PATH.minisig with the `minisign` program, as a publisher does."""
    subprocess.run(
        ["minisign", "-S", "-s", key, "-m", path, "-x", f"{path}.minisig"],
        check=True, capture_output=True,
    )


def candidate(admin="2026111700.0.0", body=None):
    """A program that speaks an admin API version, and says which build it is when run bare."""
    script = body or f'[ "$1" = api-version ] && exec echo \'{{"admin":"{admin}"}}\'\necho candidate\n'
    return "#!/bin/sh\n" + script


def tarball(files):
    """A gzip-compressed tar of {name: text}; executable, as a build's files are."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w") as tar:
        for name, text in files.items():
            data = text.encode()
            info = tarfile.TarInfo(name)
            info.size, info.mode = len(data), 0o755
            tar.addfile(info, io.BytesIO(data))
    return gzip.compress(raw.getvalue())


class _Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.host.requests.append(self.path)
        behaviour = self.server.host.hostile.get(self.path.split("?")[0])
        if behaviour:
            try:
                behaviour(self)
            except OSError:
                pass  # The client gave up, as it should.
            self.close_connection = True
            return
        super().do_GET()

    def do_PUT(self):
        self.do_GET()


def _head(handler, status=200, length=None, **headers):
    handler.send_response(status)
    if length is not None:
        headers["Content-Length"] = str(length)
    for name, value in headers.items():
        handler.send_header(name, value)
    handler.end_headers()
    handler.wfile.flush()


def _hold(handler, seconds=120):
    """Says nothing, until the client leaves or the test ends."""
    handler.connection.settimeout(seconds)
    try:
        handler.connection.recv(1)
    except OSError:
        pass


def silent(handler):
    _hold(handler)


def endless(handler, block=b"x" * (1 << 16)):
    _head(handler)
    while True:
        handler.wfile.write(block)


def trickle(handler, pause=0.2):
    """A head, then a byte now and then: never silent for long, never done."""
    _head(handler)
    while True:
        handler.wfile.write(b" ")
        handler.wfile.flush()
        time.sleep(pause)


def stalled_after(data):
    """Promises more than it sends, then holds the connection."""
    def behaviour(handler):
        _head(handler, length=len(data) + 1)
        handler.wfile.write(data)
        handler.wfile.flush()
        _hold(handler)
    return behaviour


def cut_short(data):
    def behaviour(handler):
        _head(handler, length=len(data) + 10)
        handler.wfile.write(data)
    return behaviour


def larger(data, extra=1 << 30):
    """What was promised, and then a gigabyte more, with no length to say so."""
    def behaviour(handler):
        _head(handler)
        handler.wfile.write(data)
        block = b"y" * (1 << 16)
        for _ in range(extra // len(block)):
            handler.wfile.write(block)
    return behaviour


def steady(data, rate=6000, pieces=10):
    """All of `data`, at about `rate` bytes a second."""
    def behaviour(handler):
        _head(handler, length=len(data))
        step = max(1, len(data) // pieces)
        for at in range(0, len(data), step):
            handler.wfile.write(data[at:at + step])
            handler.wfile.flush()
            time.sleep(step / rate)
    return behaviour


def redirect(location):
    def behaviour(handler):
        _head(handler, 302, length=0, Location=location)
    return behaviour


class ChannelHost:
    """`host.url` + "/channels/edge.json" once `publish("edge", ...)` has run."""

    def __init__(self):
        self._folder = tempfile.TemporaryDirectory(prefix="corvel-channel-")
        self.root = Path(self._folder.name)
        self.requests = []
        # {path: behaviour(handler)} for the replies of a hostile host; see `silent` and the rest.
        self.hostile = {}
        self.authority = authority = Authority(TRUST / "ca.crt", TRUST / "ca.key")
        handler = lambda *a, **k: _Handler(*a, directory=self.root, **k)  # noqa: E731
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._server.host = self
        self._server.socket = authority.server_context.wrap_socket(
            self._server.socket, server_side=True
        )
        self.url = f"https://127.0.0.1:{self._server.server_address[1]}"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        self._server.shutdown()
        self._server.server_close()
        self._folder.cleanup()

    def put(self, path, content, signed=True, key=TRUST / "publisher.key"):
        """Writes a file of the tree, and its signature; gives its URL."""
        file = self.root / path
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(content if isinstance(content, bytes) else content.encode())
        if signed:
            sign(file, key)
        return f"{self.url}/{path}"

    def artifact(self, name, data):
        """An unsigned file, and what a manifest says of it."""
        url = self.put(f"artifacts/{name}", data, signed=False)
        return {"url": url, "sha256": hashlib.sha256(data).hexdigest(), "size_bytes": len(data)}

    def cli_build(self, stamp, program=None):
        """A build of the program for the manifest's `corveladm` map."""
        data = tarball({"corveladm": program or candidate()})
        return {"stamp": stamp, **self.artifact(f"corveladm-{stamp}.tar.gz", data)}

    def publish(self, name="edge", revision=None, key=TRUST / "publisher.key", **members):
        """Signs and serves a manifest; also as the revision's own manifest when it names one."""
        manifest = {
            "channel": name, "schema": 1, "updated_at": UPDATED, "publisher": "test",
            "images": {}, "agents": {}, "services": {}, "corveladm": {},
            **({"revision": revision} if revision else {}), **members,
        }
        text = json.dumps(manifest, indent=2)
        if revision:
            self.put(f"channels/{name}/{revision}.json", text, key=key)
        return self.put(f"channels/{name}.json", text, key=key)

    def index(self, name, revisions, key=TRUST / "publisher.key"):
        """The revision index, in the order published: [(revision, sealed at, by), ...]."""
        document = {
            "channel": name, "schema": 1, "updated_at": UPDATED,
            "revisions": [
                {"revision": r, "published_at": at, "publisher": by} for r, at, by in revisions
            ],
        }
        return self.put(f"channels/{name}/index.json", json.dumps(document), key=key)
