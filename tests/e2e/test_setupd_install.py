"""An install through the installer's API, run for real inside the stand-in host: approved in the
first boot, through the storage phase and the restart, resumed from the new pool in the second
boot, to its result."""

import json
import subprocess
import time

import pytest

from harness.program import BIN
from test_storage_phase import EXAMPLES, STATE, machine

SETUPD = str(BIN / "corvel-setupd")

# An HTTPS client inside the host: pairs with the PIN of the banner file, or uses a token it kept.
CLIENT = r"""
import http.client, json, re, ssl, sys, time
port, steps = int(sys.argv[1]), json.loads(sys.argv[2])
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
def call(method, path, body=None, token=None):
    for attempt in range(200):
        try:
            connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=30)
            headers = {"Authorization": f"Bearer {token}"} if token else {}
            connection.request(method, path, body=json.dumps(body) if body is not None else None,
                               headers=headers)
            reply = connection.getresponse()
            return reply.status, json.loads(reply.read() or b"null")
        except (ConnectionError, OSError):
            time.sleep(0.05)
    sys.exit(f"no answer on port {port}")
out = {}
for step in steps:
    if step[0] == "pair":
        banner = open(step[1]).read()
        pin = re.findall(r"(\d{3} \d{3})", banner)[-1].replace(" ", "")
        out["token"] = call("POST", "/v1/pair", {"pin": pin})[1]["token"]
    elif step[0] == "token":
        out["token"] = step[1]
    elif step[0] == "wait":
        deadline = time.monotonic() + 60
        while True:
            status, events = call("GET", "/v1/apply/events", token=out["token"])
            if events["state"] in step[1] or time.monotonic() > deadline:
                out["events"] = events
                break
            time.sleep(0.1)
    else:
        method, path, body = step
        if isinstance(body, dict) and body.get("plan_hash") == "from plan":
            body["plan_hash"] = out["plan"]["plan_hash"]
        out[path.split("/")[-1]] = call(method, path, body, out.get("token"))[1]
print(json.dumps(out))
"""

CHILD = """#!/bin/sh
echo "setup $*"
cat > /root/corvel-root-password <<END
# The root credential of corveld
# Move it to approved secret storage, then remove this file.
endpoint=https://192.168.1.10
username=root
password=first secret
END
"""


def client(host, port, *steps):
    run = host.run(["/usr/bin/python3", "-c", CLIENT, str(port), json.dumps(steps)])
    assert run.code == 0, run
    return json.loads(run.out)


def pooled(standin_host, child):
    """The single-node example's machine with its pool already made, and `child` as corveladm."""
    host = machine(standin_host, "single-node")
    facts = json.loads((EXAMPLES / "single-node/facts.json").read_text())
    facts["pool"] = {"name": "zones"}
    host.write("/root/media/facts.json", json.dumps(facts))
    host.write("/root/corveladm", child)
    host.run("chmod 755 /root/corveladm").ok()
    return host


def serve(host, *extra, env=None):
    """The installer on 127.0.0.1:8443 with the media's facts, once it shows its banner."""
    service = host.spawn([SETUPD, "--listen", "127.0.0.1:8443", "--state-dir", STATE, "--facts",
                          "/root/media/facts.json", "--corveladm", "/root/corveladm",
                          "--banner-to", "/tmp/banner", *extra], env=env)
    wait_for("/tmp/banner", host)
    return service


def approving(answers):
    """The client's steps of a review and an approval."""
    return [("pair", "/tmp/banner"), ("POST", "/v1/plan", {"answers": answers}),
            ("POST", "/v1/apply", {"answers": answers, "plan_hash": "from plan",
                                   "root_password": "correct horse"})]


def wait_for(path, host):
    deadline = time.monotonic() + 30
    while not host.path(path).exists():
        assert time.monotonic() < deadline, f"no {path}"
        time.sleep(0.05)


def test_an_approved_install_goes_through_both_boots_to_its_result(standin_host):
    host = machine(standin_host, "single-node")
    host.write("/root/corveladm", CHILD)
    host.run("chmod 755 /root/corveladm").ok()
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())

    first = serve(host)
    approved = client(host, 8443, *approving(answers))
    assert approved["apply"]["state"] == "applying", approved
    ended = first.wait(120)
    assert ended.code in (-9, 137), ended
    assert host.state()["rebooted"] == 1

    # The second boot: the installed system mounts its /opt and starts the resume script.
    host.run("mount -F zfs zones/opt /opt").ok()
    second = host.spawn(["/usr/bin/bash", "/opt/corvel-setup/bin/resume.sh"])
    done = client(host, 443, ("token", approved["token"]), ("wait", ["complete", "failed"]),
                  ("GET", "/v1/result", None))
    lines = [event["line"] for event in done["events"]["events"]]
    assert done["events"]["state"] == "complete", "\n".join(lines)
    assert lines[0].startswith("Plan approved (answers ")
    for line in ["Resuming the approved install after the storage restart.",
                 "==> Install the control plane", "Installation complete."]:
        assert line in lines, "\n".join(lines)
    assert done["result"]["credentials"] == [{
        "service": "corveld", "endpoint": "https://192.168.1.10", "username": "root",
        "password": "first secret"}]
    assert host.run("stat -c %a /opt/corvel-setup/state/credentials/corveld").ok().out == "600\n"
    assert host.run("test -x /opt/corvel/bin/corveladm").code == 0
    second.kill()


def test_a_second_boot_killed_before_or_after_the_handover_ends_with_the_credentials_kept(
        standin_host, tmp_path):
    host = machine(standin_host, "single-node")
    host.write("/root/corveladm", CHILD)
    host.run("chmod 755 /root/corveladm").ok()
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    first = serve(host)
    approved = client(host, 8443, *approving(answers))
    first.wait(120)
    host.run("mount -F zfs zones/opt /opt").ok()
    host.run("svccfg import /opt/custom/smf/corvel-setupd.xml").ok()
    receiver = receiving(host, tmp_path)
    host.run(["/usr/bin/sh", "-c", "echo https://127.0.0.1:9443/report > "
              "/opt/corvel-setup/state/callback-url"]).ok()

    def complete():
        return host.run("test -e /opt/corvel-setup/state/complete").code == 0

    def second_boot():
        return host.spawn(["/usr/bin/bash", "/opt/corvel-setup/bin/resume.sh"],
                          env={"SSL_CERT_FILE": "/root/cert.pem"})

    def reported():
        wait_for("/tmp/report", host)
        report = json.loads(host.path("/tmp/report").read_text().split("\n", 1)[1])
        host.path("/tmp/report").unlink()
        return report

    # Killed as it asks where the console is, for the handover after genesis, then for the report
    # once the state is complete: not complete, and nobody told, so resumed again.
    for call in (1, 2):
        host.kill_at(call, program="corvel-setupd", tool="quarn", has=["alias=corvel-corveld1"],
                     in_place=True)
        killed = second_boot()
        assert killed.wait(120).code in (-9, 137)
        assert not complete() and not host.path("/tmp/report").exists()

    # Credentials that cannot be kept leave the install to be resumed, which hands over again.
    host.run("rm -r /opt/corvel-setup/state/credentials").ok()
    host.run("touch /opt/corvel-setup/state/credentials").ok()
    unkept = second_boot()
    done = client(host, 443, ("token", approved["token"]), ("wait", ["complete", "failed"]))
    assert done["events"]["state"] == "complete", done["events"]["events"][-3:]
    assert reported()["state"] == "complete"
    lines = [event["line"] for event in done["events"]["events"]]
    assert any(line.startswith("Corvel is installed, but its credentials could not be kept: ")
               for line in lines), lines[-3:]
    time.sleep(0.5)
    unkept.kill()
    assert not complete()
    host.run("rm /opt/corvel-setup/state/credentials").ok()

    resumed = second_boot()
    done = client(host, 443, ("token", approved["token"]), ("wait", ["complete", "failed"]),
                  ("GET", "/v1/result", None))
    assert done["events"]["state"] == "complete", done["events"]["events"][-3:]
    assert [one["username"] for one in done["result"]["credentials"]] == ["root"]
    assert reported()["state"] == "complete"
    deadline = time.monotonic() + 30
    while not complete():
        assert time.monotonic() < deadline, "no complete mark"
        time.sleep(0.05)

    # Killed once complete: the resume script ends the installer's service and keeps its result.
    resumed.kill()
    receiver.kill()
    after = host.run(["/usr/bin/bash", "/opt/corvel-setup/bin/resume.sh"])
    assert after.code == 0, after
    assert host.calls("svcadm")[-1]["argv"] == ["disable", "site/corvel-setupd"]
    assert host.state()["services"]["svc:/site/corvel-setupd:default"]["state"] == "disabled"
    kept = host.run("cat /opt/corvel-setup/state/credentials/corveld").ok().out
    assert "password=first secret" in kept


FAILING_ONCE = """#!/bin/sh
if [ ! -e /root/failed-once ]; then
    touch /root/failed-once
    printf 'bad \\377\\376 bytes\\n'
    seq 1 100000
    echo "x509: certificate expired: download.example" >&2
    echo "again: certificate expired" >&2
    exit 7
fi
echo "setup $*"
"""


def test_a_failed_child_leaves_one_clock_hint_and_a_retry_succeeds(standin_host):
    host = pooled(standin_host, FAILING_ONCE)
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    service = serve(host)
    failed = client(host, 8443, *approving(answers), ("wait", ["failed", "complete"]))
    lines = [event["line"] for event in failed["events"]["events"]]
    assert failed["events"]["state"] == "failed", lines[-5:]
    assert "bad \ufffd\ufffd bytes" in lines and "100000" in lines
    assert lines[-2] == "error: Install the control plane failed (exit status: 7)"
    hint = [line for line in lines if line.startswith("This machine's clock is wrong")]
    assert hint == [lines[-1]]
    assert host.calls("reboot") == [] and not host.state()["pools"]

    # Three retries at once: one runs, from the approved answers, which nothing writes again.
    approved = host.path(f"{STATE}/answers.json").read_bytes()
    retries = host.run(["/usr/bin/python3", "-c", RETRIES, failed["token"], "3"]).ok()
    assert sorted(status for status, _ in json.loads(retries.out)) == [202, 409, 409], retries.out
    assert host.path(f"{STATE}/answers.json").read_bytes() == approved
    retried = client(host, 8443, ("token", failed["token"]), ("wait", ["complete"]))
    lines = [event["line"] for event in retried["events"]["events"]]
    assert retried["events"]["state"] == "complete", lines[-5:]
    assert lines.count("Trying the install again.") == 1 and lines[-1] == "Installation complete."
    assert lines.count("Approved answers saved to /var/tmp/setupd/answers.json") == 1
    assert host.path(f"{STATE}/answers.json").read_bytes() == approved

    again = host.run(["/usr/bin/python3", "-c", RETRIES, failed["token"], "1"]).ok()
    assert json.loads(again.out)[0] == [409, "the install has completed"]
    service.kill()


# Retries sent at once, each answered with its status and message (or the state it started).
RETRIES = r"""
import http.client, json, ssl, sys, threading
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
answers, start = [], threading.Barrier(int(sys.argv[2]))
def retry():
    connection = http.client.HTTPSConnection("127.0.0.1", 8443, context=context, timeout=30)
    start.wait()
    connection.request("POST", "/v1/apply/retry", headers={"Authorization": f"Bearer {sys.argv[1]}"})
    reply = connection.getresponse()
    body = json.loads(reply.read())
    answers.append([reply.status, body.get("message", body.get("state"))])
threads = [threading.Thread(target=retry) for _ in range(int(sys.argv[2]))]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(json.dumps(answers))
"""


RECEIVER = r"""
import http.server, ssl, sys
class Receiver(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        with open(sys.argv[1], "wb") as out:
            out.write(self.headers["Content-Type"].encode() + b"\n" + body)
        self.send_response(204)
        self.end_headers()
server = http.server.HTTPServer(("127.0.0.1", 9443), Receiver)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
"""


def receiving(host, tmp_path):
    """A callback at https://127.0.0.1:9443 that writes each report to /tmp/report, trusted
    through /root/cert.pem."""
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", tmp_path / "key.pem", "-out", tmp_path / "cert.pem",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-days", "1"], check=True, capture_output=True)
    host.write("/root/cert.pem", (tmp_path / "cert.pem").read_text())
    host.write("/root/key.pem", (tmp_path / "key.pem").read_text())
    receiver = host.spawn(["/usr/bin/python3", "-c", RECEIVER, "/tmp/report", "/root/cert.pem",
                           "/root/key.pem"])
    host.run(["/usr/bin/python3", "-c", "import socket,time\nfor _ in range(100):\n try:\n  "
              "socket.create_connection(('127.0.0.1',9443)).close();break\n except OSError: "
              "time.sleep(0.05)"]).ok()
    return receiver


def unattended_start(host, unattended, *extra, env=None):
    host.write("/root/media/unattended.json", json.dumps(unattended))
    service = host.spawn([SETUPD, "--listen", "127.0.0.1:8443", "--state-dir", STATE, "--facts",
                          "/root/media/facts.json", "--corveladm", "/root/corveladm",
                          "--answers", "/root/media/answers.json",
                          "--unattended", "/root/media/unattended.json", *extra], env=env)
    return service


def test_an_unattended_install_starts_without_a_browser_and_reports_its_end(standin_host, tmp_path):
    host = pooled(standin_host, CHILD)
    facts = json.loads(host.path("/root/media/facts.json").read_text())
    hash_ = "$6$saltsalt$" + "x" * 86

    refused = unattended_start(host, {"answers_fingerprint": "wrong-words-00",
                                      "root_password_hash": hash_})
    refused.wait_for_output("\nPair a browser to install.\n\n")
    out = refused.kill().out
    assert "\nUnattended install not started: unattended.json approves answers wrong-words-00, but " \
           "the answers on the media are " in out
    assert "\nPair a browser to install.\n\n" in out
    words = out.split("the answers on the media are ")[1].split("\n")[0]

    receiver = receiving(host, tmp_path)
    service = unattended_start(
        host, {"answers_fingerprint": f"  {words} ", "root_password_hash": hash_,
               "callback_url": "https://127.0.0.1:9443/report", "adopt_existing_pool": True},
        env={"SSL_CERT_FILE": "/root/cert.pem"})
    wait_for("/tmp/report", host)
    content_type, body = host.path("/tmp/report").read_text().split("\n", 1)
    report = json.loads(body)
    assert content_type == "application/json"
    assert list(report) == ["state", "answers_fingerprint", "server_uuid", "console_url",
                            "insecure_issuer", "message"]
    assert report["state"] == "complete" and report["answers_fingerprint"] == words
    assert report["server_uuid"] == facts["identity"]["server_uuid"]
    assert report["message"] == "Installation complete." and report["console_url"] is None
    out = service.kill().out
    assert f"\nUnattended install started (answers {words}).\n" in out
    lines = host.path(f"{STATE}/apply.log").read_text()
    assert f" Approved unattended by corvel/unattended.json (answers {words}).\n" in lines
    receiver.kill()


@pytest.mark.parametrize(
    "unattended, media, refusal",
    [
        ({"answers_fingerprint": "a", "root_password_hash": "plain"}, True,
         "/root/media/unattended.json: root_password_hash is not a crypt hash"),
        ({"answers_fingerprint": "a", "root_password_hash": "$6$s$h"}, False,
         "there are no answers on the install media to approve"),
    ],
)
def test_each_unattended_refusal_is_printed(standin_host, unattended, media, refusal):
    host = machine(standin_host, "single-node")
    host.run("chmod 755 /root/corveladm").ok()
    host.write("/root/media/unattended.json", json.dumps(unattended))
    line = [SETUPD, "--listen", "127.0.0.1:8443", "--state-dir", STATE, "--facts",
            "/root/media/facts.json", "--corveladm", "/root/corveladm",
            "--unattended", "/root/media/unattended.json"]
    if media:
        line += ["--answers", "/root/media/answers.json"]
    service = host.spawn(line)
    service.wait_for_output("\nPair a browser to install.\n\n")
    out = service.kill().out
    assert f"\nUnattended install not started: {refusal}" in out, out
    assert not host.path(f"{STATE}/apply.log").exists()


def test_the_install_checks_the_clock_before_it_starts(standin_host):
    from test_setupd_preflight import SERVERS

    host = pooled(standin_host, CHILD)
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    # A loopback resolver would name each zone itself, so the servers stand on an address of their
    # own on the host's lo.
    host.add_address("198.51.100.53/32")
    answers["datacenter"]["resolvers"] = ["198.51.100.53"]
    answers["datacenter"]["ntp"] = ["127.0.0.9", "198.51.100.53"]
    servers = host.spawn(["/usr/bin/python3", "-c", SERVERS, "7200", "198.51.100.53"])
    service = serve(host)
    done = client(host, 8443, *approving(answers), ("wait", ["complete", "failed"]))
    service.kill()
    servers.kill()
    lines = [event["line"] for event in done["events"]["events"]]
    assert done["events"]["state"] == "complete", lines
    # The stand-in host refuses to set its clock, as the sandbox does every change of time.
    warning = next(line for line in lines if "clock" in line)
    assert warning.startswith("warning: this machine's clock is 2 hours ahead of 198.51.100.53 and "
                              "could not be set: "), warning
    assert lines.index(warning) == lines.index(f"Approved answers saved to {STATE}/answers.json") + 1
