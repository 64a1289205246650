"""The installer's HTTPS server, with clients that trickle their requests in."""

import atexit
import http.client
import json
import re
import socket
import ssl
import subprocess
import threading
import time
from pathlib import Path

from ..case import Row
from ..timing import Job

SLOW_CLIENTS = 16
LONGEST_RUN = 600  # seconds; the clients stop by themselves then, whatever the bench does


EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def start_service(cli, name, *options):
    program = Path(cli.path).parent / "corvel-setupd"
    out = cli.home / f"{name}.out"
    process = subprocess.Popen(
        [program, "--listen", "127.0.0.1:0", "--state-dir", cli.home / name,
         "--corveladm", cli.path, "--banner-to", cli.home / f"{name}.banner", *options],
        stdout=out.open("wb"), stderr=subprocess.DEVNULL, env=cli.environment(),
    )
    atexit.register(process.kill)
    deadline = time.monotonic() + 30
    while not (found := re.search(r"https://127\.0\.0\.1:(\d+)/", out.read_text())):
        assert process.poll() is None and time.monotonic() < deadline, "the installer did not start"
        time.sleep(0.05)
    return int(found.group(1))


def trickle(port, stop):
    """Sends a request a byte a second; reconnects when the server gives up on it."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    request = b"POST /v1/pair HTTP/1.1\r\nHost: installer\r\nContent-Length: 64\r\n\r\n" + b" " * 64
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port)) as raw:
                with context.wrap_socket(raw) as tls:
                    for byte in request:
                        tls.sendall(bytes([byte]))
                        if stop.wait(1):
                            return
        except OSError:
            stop.wait(0.1)


def status_beside_slow_clients(cli, _api):
    loaded = start_service(cli, "loaded")
    quiet = start_service(cli, "quiet")
    stop = threading.Event()
    atexit.register(stop.set)
    timer = threading.Timer(LONGEST_RUN, stop.set)
    timer.daemon = True
    timer.start()
    for _ in range(SLOW_CLIENTS):
        threading.Thread(target=trickle, args=(loaded, stop), daemon=True).start()
    time.sleep(3)  # all of them connected and part-way through their headers

    def status(port):
        return Job(cli, ["curl", "-sk", "--max-time", "10", f"https://127.0.0.1:{port}/v1/status"])

    job = status(loaded)
    started = time.monotonic()
    assert '"state":"awaiting_approval"' in job.output()
    assert time.monotonic() - started < 5, "answered long before the slow clients' deadline"

    yield Row(
        f"GET /v1/status beside {SLOW_CLIENTS} clients sending a byte a second",
        job,
        against="with no other client",
        baseline=status(quiet),
        most_ratio=1.5,
    )


def pair(cli, name, port):
    pin = re.findall(r"(\d{3} \d{3})", (cli.home / f"{name}.banner").read_text())[-1]
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=30)
    connection.request("POST", "/v1/pair", json.dumps({"pin": pin.replace(" ", "")}))
    return json.loads(connection.getresponse().read())["token"]


def plan_of_the_multi_node_example(cli, _api):
    facts = EXAMPLES / "multi-node/facts.json"
    port = start_service(cli, "planning", "--facts", facts)
    token = pair(cli, "planning", port)
    body = cli.home / "plan-request.json"
    answers = json.loads((EXAMPLES / "multi-node/answers.json").read_text())
    body.write_text(json.dumps({"answers": answers}))
    def curl(*words):
        return Job(cli, ["curl", "-sk", "--max-time", "30", "-H", f"Authorization: Bearer {token}",
                         *words])

    job = curl("-H", "Content-Type: application/json", "--data-binary", f"@{body}",
               f"https://127.0.0.1:{port}/v1/plan")
    assert '"plan_hash"' in job.output()
    yield Row(
        "POST /v1/plan of the multi-node example, with --facts",
        job,
        against="GET /v1/status: the connection, TLS and pairing check alone",
        baseline=curl(f"https://127.0.0.1:{port}/v1/status"),
        most_ratio=2.0,
    )


CASES = [status_beside_slow_clients, plan_of_the_multi_node_example]
