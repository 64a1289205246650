"""Setup's DNS steps in the stand-in host against real name servers (nsd): the parent zone's
delegation gate, corvel-dnsedge0's serving qualification, and its provisioning through the control
plane. The gate and the qualification leave their evidence in
/var/log/corveladm-dns-qualification.json. The gate within an answers-driven apply is shown in
test_setup_answers.py."""

import json

import pytest

from harness.program import BIN
from standins.dnsedge import NameServer, delegation, serve_dnsedge

PROBE = str(BIN / "dns-setup")
DOMAIN = "dc.example.test"
PARENT = "example.test"
PARENT_SERVER = "10.53.0.1"
ADMIN = "10.0.0.53"
NAMESERVERS = [("ns1.dc.example.test", "203.0.113.10"), ("ns2.dc.example.test", "203.0.113.11")]
EVIDENCE = "/var/log/corveladm-dns-qualification.json"
SERVER_UUID = "44454c4c-5000-1034-8053-b5c04f4d3232"  # the fake sysinfo's


@pytest.fixture
def host(standin_host):
    plan = {"domain": DOMAIN, "parent_zone": PARENT, "external_network": "external",
            "dnsedge0_admin_address": ADMIN,
            "nameservers": [{"label": fqdn.split(".")[0], "fqdn": fqdn, "address": address}
                            for fqdn, address in NAMESERVERS]}
    standin_host.write("/root/dns-plan.json", json.dumps(plan))
    return standin_host


def step(host, *words, env=None):
    return host.run([PROBE, words[0], "/root/dns-plan.json", *words[1:]], env=env)


def evidence(host):
    return json.loads(host.path(EVIDENCE).read_text())


def parent_zone(host, glue=None):
    return NameServer(host, PARENT_SERVER, {PARENT: delegation("dc", NAMESERVERS, glue)})


def test_the_delegation_gate_passes_on_the_parents_own_referral(host):
    parent_zone(host)
    run = step(host, "gate", "--resolver", PARENT_SERVER).ok()
    assert run.out == (
        f"== DNS delegation preflight: {DOMAIN} (parent {PARENT}) ==\n"
        "  ok    a.ns.example.test.\n"
        f"  evidence: {EVIDENCE}\n")
    written = evidence(host)
    assert written["serving"] == []
    assert written["delegation"]["passed"] is True
    assert written["delegation"]["checked_at"].endswith("+00:00")
    assert written["delegation"]["servers"] == [{
        "server": "a.ns.example.test.", "queried_address": PARENT_SERVER,
        "observed_ns": [fqdn for fqdn, _ in NAMESERVERS],
        "observed_glue": [{"fqdn": fqdn, "address": address} for fqdn, address in NAMESERVERS],
        "passed": True}]
    assert host.path(EVIDENCE).read_text().startswith('{\n  "delegation": {\n')


def test_a_mismatched_delegation_stops_the_gate_unless_forced(host):
    parent_zone(host, glue={"ns2.dc.example.test": "203.0.113.99"})
    detail = "ns2.dc.example.test glue 203.0.113.99 != expected 203.0.113.11"

    refused = step(host, "gate", "--resolver", PARENT_SERVER)
    assert refused.code == 1
    assert f"  FAIL  a.ns.example.test. — {detail}\n" in refused.out
    assert "the parent zone's delegation does not match the plan (see the checks above and " \
           f"{EVIDENCE})" in refused.err
    assert evidence(host)["delegation"]["passed"] is False
    assert evidence(host)["delegation"]["servers"][0]["detail"] == detail

    host.run(["rm", EVIDENCE]).ok()
    forced = step(host, "gate", "--resolver", PARENT_SERVER, "--force").ok()
    assert forced.out.endswith(
        f"  evidence: {EVIDENCE}\n"
        "WARNING: --force-skip-dns-preflight: proceeding past a failed delegation preflight; DNS "
        "and certificate issuance WILL fail until the parent delegation matches the plan\n")
    assert evidence(host)["delegation"]["servers"][0]["detail"] == detail


def test_without_resolvers_the_gate_asks_the_hosts_first_nameserver(host):
    lacking = step(host, "gate")  # the host has no /etc/resolv.conf
    assert lacking.code == 1
    assert "the DNS delegation preflight needs a resolver to discover the parent zone's servers " \
           "(declare `resolvers` in the answers)" in lacking.err
    assert lacking.out == ""

    parent_zone(host)
    host.write("/etc/resolv.conf", f"search example.test\n  nameserver  {PARENT_SERVER} \n"
                                   "nameserver 10.53.0.9\n")
    step(host, "gate").ok()
    assert evidence(host)["delegation"]["servers"][0]["queried_address"] == PARENT_SERVER


def test_serving_is_qualified_beside_the_delegation_evidence(host):
    parent_zone(host)
    step(host, "gate", "--resolver", PARENT_SERVER).ok()
    serve_dnsedge(host, ADMIN, DOMAIN, NAMESERVERS)

    for _ in ("after dnsedge0 came up", "after the founder pivot"):
        run = step(host, "qualify").ok()
        lines = run.out.splitlines()
        assert lines[0] == f"== DNS serving qualification: {DOMAIN} =="
        assert lines[1].startswith(f"  ok    corvel-dnsedge0 admin-network interface @ {ADMIN} — "
                                   "SOA serial 2026122901")
        assert lines[2:] == [f"  ok    {fqdn} @ {address} — listener bound on dnsedge0"
                             for fqdn, address in NAMESERVERS]
        written = evidence(host)
        assert written["delegation"]["passed"] is True
        assert [check["passed"] for check in written["serving"]] == [True, True, True]


def test_an_unbound_nameserver_fails_the_qualification_unless_forced(host):
    serve_dnsedge(host, ADMIN, DOMAIN, NAMESERVERS, bound=["203.0.113.10"])
    refused = step(host, "qualify")
    assert refused.code == 1
    assert "  FAIL  ns2.dc.example.test @ 203.0.113.11 — dnsedge0 reports no listener bound " \
           "for this address\n" in refused.out
    assert f"corvel-dnsedge0 is not serving {DOMAIN} on its admin-network interface" in refused.err
    written = evidence(host)
    # No delegation gate ran: the record of what the plan expects stands in for it.
    assert written["delegation"] == {
        "domain": DOMAIN, "parent_zone": PARENT, "passed": False,
        "expected": [{"label": fqdn.split(".")[0], "fqdn": fqdn, "address": address}
                     for fqdn, address in NAMESERVERS]}
    assert written["serving"][2] == {
        "server": "ns2.dc.example.test @ 203.0.113.11", "passed": False,
        "detail": "dnsedge0 reports no listener bound for this address"}

    forced = step(host, "qualify", "--force").ok()
    assert forced.out.endswith("WARNING: --force-skip-dns-preflight: proceeding although dnsedge0 "
                               "is not serving the zone or has not bound every nameserver "
                               "address\n")


IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"


@pytest.fixture
def founder(host, api):
    """The founder control plane's endpoint, as the host reaches it."""
    return host.reach(api)


def provision(host, api, founder, *extra):
    return step(host, "provision", "--endpoint", founder, "--image-uuid", IMAGE, "--image-stamp",
                "20260101T000000Z", "--control-url", "http://10.0.0.20:8080", "--control-address",
                "10.0.0.20", *extra, env={"CORVELADM_API_KEY": api.token, "HOME": "/root"})


def test_dnsedge_gets_a_key_of_its_own_and_is_left_alone_once_active(host, api, founder):
    serve_dnsedge(host, ADMIN, DOMAIN, NAMESERVERS)
    run = provision(host, api, founder).ok()
    assert api.call("current_user_api_key_create").json == {
        "description": "corvel-dnsedge0 record-feed credential", "scope": "dnsedge"}
    key = api.one("ApiKeyView")
    secret = api.state.api_key_secrets[key["id"]]
    started = api.call("infra_zone_provision_create")
    body = started.json
    assert body["target_cn_uuid"] == SERVER_UUID
    assert body["image_stamp"] == "20260101T000000Z"
    spec = body["spec"]
    assert (spec["alias"], spec["kind"]) == ("corvel-dnsedge0", "dnsedge")
    assert spec["image_uuid"] == IMAGE
    assert [(nic["interface"], nic["ip"]) for nic in spec["nics"]] == [
        ("net0", ADMIN), ("net1", "203.0.113.10"), ("net2", "203.0.113.11")]
    metadata = spec["customer_metadata"]
    assert metadata["corvel:dnsedge_api_key"] == secret
    assert metadata["corvel:dnsedge_corveld_urls"] == "http://10.0.0.20:8080"
    assert run.out.splitlines()[0] == (
        f"== pre-pivot bootstrap: provisioning corvel-dnsedge0 @ {ADMIN} "
        "(external: 203.0.113.10, 203.0.113.11) ==")
    assert run.out.splitlines()[-1] == f"zone {spec['zone_uuid']}"
    assert secret not in run.out + run.err
    assert not api.calls("current_user_api_key_delete")

    again = provision(host, api, founder).ok()
    assert again.out == (
        f"corvel-dnsedge0 is already Active ({spec['zone_uuid']}); leaving it unchanged\n"
        "  leaving corvel-dnsedge0's credential unchanged\n"
        f"zone {spec['zone_uuid']}\n")
    assert len(api.calls("current_user_api_key_create")) == 1


def test_a_refused_provisioning_takes_the_unused_key_back(host, api, founder):
    api.fail("infra_zone_provision_create", 409, "no capacity on the founder")
    refused = provision(host, api, founder)
    assert refused.code == 1
    assert refused.err.startswith("error: provision corvel-dnsedge0: start corvel-dnsedge0 "
                                  "provisioning: ")
    assert api.call("current_user_api_key_create")
    assert api.call("current_user_api_key_delete").path.startswith("/v1/auth/api-keys/")
    assert not api.all("ApiKeyView")

    api.fail("infra_zone_provision_create", 409, "no capacity on the founder")
    api.fail("current_user_api_key_delete", 503, "the store is away")
    kept = provision(host, api, founder)
    assert kept.code == 1
    assert len(api.all("ApiKeyView")) == 1
    assert kept.err.splitlines()[0].startswith("warning: could not delete unused dnsedge API key: ")
    assert kept.err.splitlines()[1].startswith("error: provision corvel-dnsedge0: ")


def test_a_failed_provisioning_operation_takes_the_key_back_too(host, api, founder):
    api.state.operation_course = ["failed"]
    failed = provision(host, api, founder)
    assert failed.code == 1
    assert failed.err.startswith("error: provision corvel-dnsedge0: ")
    assert "corvel-dnsedge0 provision" in failed.err
    assert "  provision started: operation " in failed.out
    assert api.call("current_user_api_key_delete")
    assert not api.all("ApiKeyView")


def test_a_dnsedge_zone_in_another_state_is_left_for_the_operator(host, api, founder):
    zone = api.add("InfraZone", kind="dnsedge", alias="corvel-dnsedge0", state="provisioning")
    api.add("InfraZone", kind="dorvad", alias="corvel-dnsedge0", state="active")
    refused = provision(host, api, founder)
    assert refused.code == 1
    assert refused.err == (
        f"error: infra zone corvel-dnsedge0 ({zone['id']}) already exists in state provisioning; "
        f"inspect it (`corveladm infra zone show {zone['id']}`) before re-running converge\n")
    assert api.call("infra_zone_list").query == {"kind": "dnsedge"}
    assert not api.calls("current_user_api_key_create")



def test_a_host_without_a_server_uuid_mints_no_key(host, api, founder):
    with host.edit() as state:
        state["sysinfo"]["UUID"] = None
    refused = provision(host, api, founder)
    assert refused.code == 1
    assert refused.err == "error: read founder CN server UUID\n"
    assert not api.calls("current_user_api_key_create")
