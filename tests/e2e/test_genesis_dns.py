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
from test_setup_dns01 import DOMAIN, NAMESERVERS, SERVER_UUID, answers, bootstrap, headnode  # noqa: F401

PARENT = "example.net"
RESOLVER = "198.51.100.53"
EVIDENCE = "/var/log/corveladm-dns-qualification.json"
SUCCESSOR = "10.99.99.13"  # corvel-corveld1's, the pivot's


@pytest.fixture
def delegated(headnode, api):
    """The same headnode, with answers whose zone the parent delegates rather than a provider
    holds, the parent's server at the answers' resolver, and the control plane at the pivot's
    successor corveld too, hearing this host's agent."""
    document = answers()
    del document["datacenter"]["dns"]["provider"]
    document["datacenter"]["resolvers"] = [RESOLVER]
    headnode.write("/root/answers.json", json.dumps(document))
    api.restore("fdb_grow_plan")  # this run goes through the pivot
    headnode.reach(api, address=SUCCESSOR, port=8080)
    agent_heartbeats(api, SERVER_UUID)
    headnode.secrets = {"root password": "root-password-7f3a", "sso password": "sso-password-c21e"}
    return headnode


def parent(host, glue=None):
    return NameServer(host, RESOLVER, {PARENT: delegation(DOMAIN.split(".")[0], NAMESERVERS, glue)})


def test_a_delegated_zone_is_proven_served_and_requalified_through_the_pivot(delegated, api):
    host = delegated
    parent(host)
    # The stand-in control plane speaks no HTTPS at the successor's address, so the check that
    # corveld1 serves its certificate at birth is passed with a warning.
    run = bootstrap(host, "--force-skip-cert-gate").ok()
    lines = run.out.splitlines()
    gate = lines.index(f"== DNS delegation preflight: {DOMAIN} (parent {PARENT}) ==")
    assert lines[gate + 1:gate + 3] == [f"  ok    a.ns.{PARENT}.", f"  evidence: {EVIDENCE}"]

    qualified = [i for i, line in enumerate(lines)
                 if line == f"== DNS serving qualification: {DOMAIN} =="]
    pivot = next(i for i, line in enumerate(lines) if line.startswith("== D6 founder pivot"))
    assert len(qualified) == 2 and qualified[0] < pivot < qualified[1]
    for at in qualified:
        assert lines[at + 1].startswith("  ok    corvel-dnsedge0 admin-network interface @ ")
        assert lines[at + 2:at + 2 + len(NAMESERVERS)] == [
            f"  ok    {fqdn} @ {address} — listener bound on dnsedge0"
            for fqdn, address in NAMESERVERS]
    assert lines[-1] == "== bootstrap complete — run `corveladm setup converge` to continue =="

    written = json.loads(host.path(EVIDENCE).read_text())
    assert written["delegation"]["passed"] is True
    assert written["delegation"]["servers"][0]["observed_ns"] == [fqdn for fqdn, _ in NAMESERVERS]
    assert [check["passed"] for check in written["serving"]] == [True] * (1 + len(NAMESERVERS))

    no_secret_shown(host, api, [run])
    shown = run.out + run.err + host.path("/.corvel-fake/calls.jsonl").read_text()
    for secret in api.state.api_key_secrets.values():
        assert secret not in shown
