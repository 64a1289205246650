"""Approvals that the installer refuses, inside the stand-in host: each refusal comes before the
install state changes, so the same browser can correct it and approve again."""

import json

from test_setupd_install import CHILD, EXAMPLES, approving, client, pooled, serve


def test_a_malformed_admin_nic_mac_is_refused_before_the_install_starts(standin_host):
    host = pooled(standin_host, CHILD)
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    service = serve(host)
    bad = "02:00:5e:00:53:01;PWN"
    pair, plan, apply = approving(answers)
    refused = client(host, 8443, pair, plan,
                     ("POST", "/v1/preflight", {"answers": answers, "admin_nic_mac": bad}),
                     ("POST", "/v1/apply", {**apply[2], "admin_nic_mac": bad}),
                     ("GET", "/v1/status", None))
    message = f'"{bad}" is not a MAC address'
    assert refused["preflight"]["message"] == message
    assert refused["apply"]["message"] == message
    assert refused["status"]["state"] == "awaiting_approval"

    approved = client(host, 8443, ("token", refused["token"]), plan,
                      ("POST", "/v1/apply", {**apply[2], "admin_nic_mac": "02-00-5E-00-53-01"}))
    assert approved["apply"]["state"] == "applying", approved
    service.kill()
