"""An answers-driven bootstrap, in the stand-in host, of a data center whose DNS zone is delegated
to it by its parent's own name server (nsd): the delegation is proven before anything is made,
corvel-dnsedge0's serving is qualified before the founder pivot and again after it, and the run
ends with the surviving control plane. The provider-held zone's DNS-01 road is in
test_setup_dns01.py."""

import json

import pytest

from standins.admin.heartbeats import agent_heartbeats
from standins.dnsedge import NameServer, delegation
from test_genesis import no_secret_shown
from test_setup_dns01 import (  # noqa: F401 (headnode is a fixture)
    DOMAIN, NAMESERVERS, SERVER_UUID, answers, bootstrap, headnode)

PARENT = "example.net"
RESOLVER = "198.51.100.53"
EVIDENCE = "/var/log/corveladm-dns-qualification.json"
SUCCESSOR = "10.99.99.13"  # corvel-corveld1's, the pivot's
WRONG_GLUE = "192.168.1.99"
MISMATCH = f"{NAMESERVERS[0][0]} glue {WRONG_GLUE} != expected {NAMESERVERS[0][1]}"


@pytest.fixture
def delegated(headnode, api):
    """The same headnode, with answers whose zone the parent delegates rather than a provider
    holds, the parent's server at the answers' resolver, and the control plane at the pivot's
    successor corveld too, over HTTP and under its certificate, hearing this host's agent."""
    document = answers()
    del document["datacenter"]["dns"]["provider"]
    document["datacenter"]["resolvers"] = [RESOLVER]
    headnode.write("/root/answers.json", json.dumps(document))
    api.restore("fdb_grow_plan")  # this run goes through the pivot
    headnode.reach(api, address=SUCCESSOR, port=8080)
    headnode.reach(api, address=SUCCESSOR, port=8443, names=(f"corveld.{DOMAIN}",))
    agent_heartbeats(api, SERVER_UUID)
    headnode.secrets = {"root password": "root-password-7f3a", "sso password": "sso-password-c21e"}
    return headnode


def parent(host, glue=None):
    return NameServer(host, RESOLVER, {PARENT: delegation(DOMAIN.split(".")[0], NAMESERVERS, glue)})


@pytest.mark.parametrize("glue, force", [(None, False), (WRONG_GLUE, False), (WRONG_GLUE, True)])
def test_a_delegated_zone_is_proven_served_and_requalified_through_the_pivot(
        delegated, api, glue, force):
    host = delegated
    parent(host, glue and {NAMESERVERS[0][0]: glue})
    run = bootstrap(host, *(["--force-skip-dns-preflight"] if force else []))
    lines = run.out.splitlines()
    gate = lines.index(f"== DNS delegation preflight: {DOMAIN} (parent {PARENT}) ==")
    check = f"  FAIL  a.ns.{PARENT}. — {MISMATCH}" if glue else f"  ok    a.ns.{PARENT}."
    assert lines[gate + 1:gate + 3] == [check, f"  evidence: {EVIDENCE}"]
    written = json.loads(host.path(EVIDENCE).read_text())
    assert written["delegation"]["passed"] is (glue is None)
    assert written["delegation"]["servers"][0]["observed_ns"] == [fqdn for fqdn, _ in NAMESERVERS]
    if glue and not force:
        run.fails(1, "the parent zone's delegation does not match the plan")
        assert lines[gate + 3:] == [] and written["serving"] == []
        assert not host.calls("quarn") and not host.state()["zones"]
        return
    run.ok()
    if force:
        assert lines[gate + 3].startswith("WARNING: --force-skip-dns-preflight: proceeding past")
        assert written["delegation"]["servers"][0]["detail"] == MISMATCH

    qualified = [i for i, line in enumerate(lines)
                 if line == f"== DNS serving qualification: {DOMAIN} =="]
    certificate = lines.index(f"== certificate issuance gate: {DOMAIN} ==")
    pivot = next(i for i, line in enumerate(lines) if line.startswith("== D6 founder pivot"))
    assert len(qualified) == 2 and qualified[0] < certificate < pivot < qualified[1]
    for at in qualified:
        assert lines[at + 1].startswith("  ok    corvel-dnsedge0 admin-network interface @ ")
        assert lines[at + 2:at + 2 + len(NAMESERVERS)] == [
            f"  ok    {fqdn} @ {address} — listener bound on dnsedge0"
            for fqdn, address in NAMESERVERS]
    assert lines[certificate + 3].startswith("  ok   wildcard bundle v1 ")
    assert lines[pivot:].count(f"  ok    https://corveld.{DOMAIN}:8443/v1/health serves HTTPS with "
                               "a DC-verified certificate") == 1
    assert lines[-1] == "== bootstrap complete — run `corveladm setup converge` to continue =="
    assert [check["passed"] for check in written["serving"]] == [True] * (1 + len(NAMESERVERS))

    no_secret_shown(host, api, [run])
    shown = run.out + run.err + host.path("/.corvel-fake/calls.jsonl").read_text()
    assert api.state.api_key_secrets
    for secret in api.state.api_key_secrets.values():
        assert secret not in shown
