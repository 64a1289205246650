"""Runs, inside a stand-in host, the commands that a test sends over the socket in the host's
fake folder, one JSON request a connection, and keeps its background programs alive.

    {"op": "run", "argv": [...], "env": {...}, "input": "base64", "timeout": 60}
        -> {"code": N, "out": "base64", "err": "base64", "seconds": S}
    {"op": "spawn", "argv": [...], "env": {...}}  -> {"pid": N}
    {"op": "signal", "pid": N, "signal": 15}      -> {}
    {"op": "wait", "pid": N, "timeout": 60}       -> {"code": N, "out": ..., "err": ...}
    {"op": "output", "pid": N}                    -> {"out": ...}, what it has written so far
    {"op": "address", "cidr": "10.0.0.5/32"}      -> {} (added to lo)
    {"op": "forward", "address": "127.0.0.1", "port": 443, "socket": "/.corvel-fake/reach/1.sock"}
        -> {} (what connects to the address and port is joined to the socket, byte for byte)

Every command of a test shares the namespaces of this one process.
"""

import base64
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SOCKET = "/.corvel-fake/supervisor.sock"
children = {}


def encoded(data):
    return base64.b64encode(data or b"").decode()


def environment(extra):
    env = dict(os.environ)
    for key, value in (extra or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def run(request):
    started = time.monotonic()
    try:
        done = subprocess.run(
            request["argv"],
            env=environment(request.get("env")),
            input=base64.b64decode(request.get("input") or ""),
            capture_output=True,
            timeout=request.get("timeout", 120),
            cwd=request.get("cwd", "/root"),
        )
        code, out, err = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as expired:
        code, out, err = -9, expired.stdout, (expired.stderr or b"") + b"\nsupervisor: timed out\n"
    except OSError as problem:
        code, out, err = 127, b"", f"supervisor: {problem}\n".encode()
    return {
        "code": code,
        "out": encoded(out),
        "err": encoded(err),
        "seconds": time.monotonic() - started,
    }


def spawn(request):
    out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
    child = subprocess.Popen(
        request["argv"],
        env=environment(request.get("env")),
        stdin=subprocess.DEVNULL,
        stdout=out,
        stderr=err,
        cwd="/root",
    )
    children[child.pid] = (child, out, err)
    return {"pid": child.pid}


def wait(request):
    child, out, err = children[request["pid"]]
    try:
        code = child.wait(timeout=request.get("timeout", 60))
    except subprocess.TimeoutExpired:
        return {"running": True}
    del children[request["pid"]]
    out.seek(0)
    err.seek(0)
    return {"code": code, "out": encoded(out.read()), "err": encoded(err.read())}


def output(request):
    _, out, _ = children[request["pid"]]
    return {"out": encoded(os.pread(out.fileno(), os.fstat(out.fileno()).st_size, 0))}


def send_signal(request):
    child = children.get(request["pid"])
    if child:
        child[0].send_signal(request.get("signal", signal.SIGTERM))
    return {}


def address(request):
    added = subprocess.run(
        ["ip", "addr", "add", request["cidr"], "dev", "lo"], capture_output=True, text=True
    )
    if added.returncode:
        return {"error": added.stderr.strip()}
    return {}


def forward(request):
    try:
        listener = socket.create_server((request["address"], request["port"]), backlog=64)
    except OSError as error:
        return {"error": f"listen on {request['address']}:{request['port']}: {error}"}
    threading.Thread(target=accept_forwarded, args=(listener, request["socket"]), daemon=True).start()
    return {}


def accept_forwarded(listener, path):
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=join, args=(connection, path), daemon=True).start()


def join(connection, path):
    """Carries one connection to the Unix socket and back, until either side closes."""
    outside = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        outside.connect(path)
    except OSError:
        connection.close()
        return

    def pump(source, target):
        try:
            while data := source.recv(1 << 16):
                target.sendall(data)
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    back = threading.Thread(target=pump, args=(outside, connection), daemon=True)
    back.start()
    pump(connection, outside)
    back.join()
    connection.close()
    outside.close()


OPS = {
    "run": run,
    "spawn": spawn,
    "wait": wait,
    "output": output,
    "signal": send_signal,
    "address": address,
    "forward": forward,
}


def serve(connection):
    with connection:
        data = b""
        while not data.endswith(b"\n"):
            chunk = connection.recv(65536)
            if not chunk:
                return
            data += chunk
        request = json.loads(data)
        try:
            answer = OPS[request["op"]](request)
        except Exception as problem:  # the test sees it, and the supervisor lives on
            answer = {"error": f"{type(problem).__name__}: {problem}"}
        connection.sendall(json.dumps(answer).encode() + b"\n")


def main():
    if os.path.exists(SOCKET):
        os.unlink(SOCKET)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # Listening before the socket has its name, so that whoever sees it can connect.
    server.bind(SOCKET + ".new")
    server.listen(64)
    os.rename(SOCKET + ".new", SOCKET)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        while True:
            connection, _ = server.accept()
            threading.Thread(target=serve, args=(connection,), daemon=True).start()
    finally:
        for child, _, _ in list(children.values()):
            child.kill()


if __name__ == "__main__":
    main()
