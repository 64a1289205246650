"""What a control plane that genesis has just made does for setup: the intent import that checks
its hashes, the policy that is not yet declared, minted keys as bearers, the founder CN that its
agent registers."""

import hashlib
import http.client
import json
from urllib.parse import urlsplit

from standins.admin.founder_cn import agent_registers
from standins.admin.intent_bootstrap import canonical

FOUNDER = "5f0c1e52-7a43-4b8e-9d16-2c7b90e4a1d3"


def send(api, method, target, body=None, bearer=None):
    connection = http.client.HTTPConnection(urlsplit(api.url).netloc)
    headers = {"authorization": f"Bearer {bearer or api.token}", **api.required_headers,
               "content-type": "application/json"}
    connection.request(method, target, None if body is None else json.dumps(body), headers)
    reply = connection.getresponse()
    data = reply.read()
    connection.close()
    return reply.status, json.loads(data) if data else None


def import_request(answers, facts):
    digest = lambda value: hashlib.sha256(canonical(value)).hexdigest()  # noqa: E731
    return {"answers_fingerprint": "art-lair-void-81", "answers_hash": digest(answers),
            "approved_plan": {}, "canonical_answers": answers, "facts_hash": digest(facts),
            "facts_snapshot": facts, "founder_server_uuid": FOUNDER, "plan_hash": "p"}


def test_the_genesis_import_checks_its_hashes_and_happens_once(api):
    target = "/v1/system/cluster-intent/bootstrap"
    request = import_request({"nodes": [{"id": "é", "hostname": None}], "b": 1}, {"memory_mib": 2})
    assert canonical(request["canonical_answers"]) == '{"b":1,"nodes":[{"id":"é"}]}'.encode()

    assert send(api, "PUT", target, {**request, "facts_hash": "0" * 64})[0] == 400
    assert send(api, "GET", "/v1/system/cluster-intent")[0] == 404
    status, intent = send(api, "PUT", target, request)
    assert (status, intent["revision"], intent["answers_hash"]) == (200, 1, request["answers_hash"])
    assert send(api, "PUT", target, request)[1] == intent
    assert send(api, "PUT", target, import_request({"b": 2}, {}))[0] == 409


def test_a_newborn_control_plane_has_no_policy_until_it_is_seeded(api):
    api.state.policy_declared = False
    assert send(api, "GET", "/v1/system/control-plane-policy")[0] == 404
    send(api, "PUT", "/v1/system/control-plane-policy", {"fault_tolerance": "none"})
    assert send(api, "GET", "/v1/system/control-plane-policy")[1]["fault_tolerance"] == "none"


def test_a_minted_key_is_a_bearer_until_it_is_revoked(api):
    status, key = send(api, "POST", "/v1/auth/api-keys", {"description": "dnsedge", "scope": "dnsedge"})
    assert status == 201
    assert send(api, "GET", "/v1/auth/api-keys", bearer=key["secret"])[1][0]["scope"] == "dnsedge"
    assert send(api, "DELETE", f"/v1/auth/api-keys/{key['id']}")[0] == 204
    assert send(api, "GET", "/v1/auth/api-keys", bearer=key["secret"])[0] == 401


def test_the_founder_cn_registers_after_a_few_listings(api):
    agent_registers(api, FOUNDER, after=1, claim_code="K7Q2")
    assert send(api, "GET", "/v1/system/hardware/cns")[1]["items"] == []
    [node] = send(api, "GET", "/v1/system/hardware/cns")[1]["items"]
    assert (node["server_uuid"], node["state"], node["claim_code"]) == (FOUNDER, "pending", "K7Q2")
    send(api, "POST", "/v1/system/hardware/cn-approvals", {"code": "k7q2"})
    assert send(api, "GET", "/v1/system/hardware/cns")[1]["items"][0]["state"] == "approved"
