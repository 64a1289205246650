"""Approvals that the installer refuses, inside the stand-in host: each refusal comes before the
install state changes, so the same browser can correct it and approve again."""

import json

from test_setupd_install import CHILD, EXAMPLES, approving, client, pooled, serve

# One request inside the host, answered with its status and body.
REQUEST = r"""
import http.client, json, ssl, sys
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
connection = http.client.HTTPSConnection("127.0.0.1", 8443, context=context, timeout=30)
connection.request("POST", sys.argv[1], body=sys.argv[3],
                   headers={"Authorization": f"Bearer {sys.argv[2]}"})
reply = connection.getresponse()
print(json.dumps([reply.status, json.loads(reply.read())]))
"""


def post(host, token, path, body):
    run = host.run(["/usr/bin/python3", "-c", REQUEST, path, token, json.dumps(body)]).ok()
    return json.loads(run.out)


def test_a_malformed_admin_nic_mac_or_channel_is_refused_before_the_install_starts(standin_host):
    host = pooled(standin_host, CHILD)
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    service = serve(host)
    pair, plan, apply = approving(answers)
    reviewed = client(host, 8443, pair, plan)
    token, approval = reviewed["token"], {**apply[2], "plan_hash": reviewed["plan"]["plan_hash"]}
    bad = "02:00:5e:00:53:01;PWN"
    mac = f'"{bad}" is not a MAC address'
    for path, body, message in [
        ("/v1/preflight", {"answers": answers, "admin_nic_mac": bad}, mac),
        ("/v1/apply", {**approval, "admin_nic_mac": bad}, mac),
        # Written into the resume script, it would read as an option with no value there.
        ("/v1/apply", {**approval, "channel": "-x"}, '"-x" is not a release channel name'),
    ]:
        status, refusal = post(host, token, path, body)
        assert (status, refusal["message"]) == (400, message), body
    assert client(host, 8443, ("GET", "/v1/status", None))["status"]["state"] == "awaiting_approval"

    corrected = {**approval, "admin_nic_mac": "02-00-5E-00-53-01", "channel": "edge-2"}
    status, started = post(host, token, "/v1/apply", corrected)
    assert (status, started["state"]) == (202, "applying")
    done = client(host, 8443, ("token", token), ("wait", ["complete", "failed"]))
    lines = [event["line"] for event in done["events"]["events"]]
    assert "setup setup apply --answers=/var/tmp/setupd/answers.json --yes --channel=edge-2" in lines
    service.kill()
