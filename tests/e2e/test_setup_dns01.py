"""An answers-driven bootstrap, in the stand-in host, of a one-node data center whose DNS zone has
its certificates by ACME DNS-01: the provider's key is proven against the provider and handed to the
control plane without ever being shown, and genesis waits for the first wildcard certificate. With
an admin network that is not host-private, the run goes on to the founder pivot."""

import base64
import json
from pathlib import Path

import pytest

from harness.program import BIN
from standins.admin.founder_cn import agent_registers
from standins.admin.host_zones import place_zones_on
from standins.admin.settings import add_setting
from standins.channel_host import tarball
from standins.dnsedge import serve_dnsedge
from standins.livedns import LiveDns

EXAMPLE = Path(__file__).parents[2] / "examples/single-node"
DOMAIN = "lab.example.net"
ADMIN = "10.99.99.16"  # corvel-dnsedge0's, the infra range's after the zones of the plan
NAMESERVERS = [(f"ns0.{DOMAIN}", "192.168.1.50")]
KEY = "livedns-key-5c0f9e"
SETTINGS = ("dns01.credential_ref", "dns01.challenge_fqdn", "dns01.provider_zone")


SERVER_UUID = json.loads((EXAMPLE / "facts.json").read_text())["identity"]["server_uuid"]


def answers():
    """The single-node example on the admin network of a data center that may grow."""
    document = json.loads((EXAMPLE / "answers.json").read_text())
    networks = document["datacenter"]["networks"]
    del networks["admin"]["host_private"]
    del document["datacenter"]["lan"]
    networks["external"]["infra_range"] = ["192.168.1.50", "192.168.1.59"]
    document["datacenter"]["dns"] = {
        "domain": DOMAIN,
        "acme": {"enabled": True, "directory": "letsencrypt"},
        "provider": {"kind": "gandi-livedns", "zone": "example.net", "credential": "gandi-main"},
    }
    return document


@pytest.fixture
def headnode(standin_host, api, standin):
    host = standin_host
    host.run("zpool create -f zones c1t0d0").ok()
    host.run("mkdir -p /root/images").ok()
    with host.edit() as state:
        state["nictags"]["admin"] = {"local": True}
        state["sysinfo"]["UUID"] = SERVER_UUID
    manifest = {"name": "corvel-platform", "uuid": "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10",
                "version": "20260101", "tags": {"data_format_version": 1}}
    host.write("/root/images/corvel-platform.json", json.dumps(manifest))
    host.write("/root/images/corvel-platform.zfs.gz", tarball({"root/etc/motd": "platform\n"}))
    host.write("/root/images/corvelagent-20260101.tar.gz", tarball({
        "opt/corvel/corvelagent/bin/corvelagent": "#!/bin/sh\n",
        "opt/corvel/corvelagent/etc/version": "20260101\n",
        "opt/corvel/corvelagent/smf/corvelagent.xml":
            "<service_bundle><service name='site/corvelagent'/></service_bundle>\n",
    }))
    host.write("/root/answers.json", json.dumps(answers()))
    host.write("/root/facts.json", (EXAMPLE / "facts.json").read_text())

    host.founders("root-password-7f3a", "sso-password-c21e")
    api.state.passwords["root"] = "root-password-7f3a"
    api.state.policy_declared = False
    agent_registers(api, SERVER_UUID)
    place_zones_on(api, host)
    for key in SETTINGS:
        add_setting(api, key, None)
    host.reach(api, address="10.99.99.11", port=8080)

    # The founder corveld restarts to read the DNS-01 settings, through its service manager.
    def stored(call):
        host.zlogin(zone_of(host, "corvel-corveld"), ["svcadm"], prefix=True)
        return call.proceed()

    api.on("dns_provider_credential_create", stored)
    # The founder pivot after the gate is test_founder_pivot.py's: here it is refused at once.
    api.fail("fdb_grow_plan", 409, "no pivot in this test")

    # The edge that serves the zone, and the provider's API.
    serve_dnsedge(host, ADMIN, DOMAIN, NAMESERVERS)
    host.provider = LiveDns(standin(), KEY, {"example.net": ["ns-1.livedns.example"]})
    host.reach(host.provider.service, address="198.51.100.7", port=443, names=("api.gandi.net",))
    return host


def zone_of(host, alias):
    for zone in host.state()["zones"].values():
        for block in zone["config"]["resources"]:
            if block["type"] == "attr" and block["props"].get("name") == "alias" and \
                    base64.b64decode(block["props"]["value"]).decode() == alias:
                return zone["uuid"]
    raise LookupError(alias)


def bootstrap(host, *more, key=KEY):
    """The bootstrap, up to the founder pivot after the certificate gate."""
    line = [str(BIN / "corveladm"), "setup", "bootstrap", "--answers", "/root/answers.json",
            "--facts", "/root/facts.json", "--image-dir", "/root/images", "--yes", *more]
    return host.run(line, env={"HOME": "/root", "CORVEL_DNS_PROVIDER_API_KEY": key,
                               "SSL_CERT_FILE": host.ca_inside, "CORVELADM_LOG": "debug"},
                    timeout=300)


def shown(host, *runs):
    """Everything the runs printed and logged, and every command line they ran on the host."""
    return "".join(run.out + run.err for run in runs) + host.path(
        "/.corvel-fake/calls.jsonl").read_text()


def test_a_key_that_the_provider_refuses_is_not_stored(headnode, api):
    run = bootstrap(headnode, key="livedns-key-revoked")
    run.fails(1, "DNS provider authentication failed")
    assert len(headnode.provider.service.calls("nameservers")) == 1
    assert not api.calls("dns_provider_credential_create")
    assert all(api.one("ConfigEntry", key=key)["value"] is None for key in SETTINGS)
    assert not api.calls("certificate_ensure")
    assert "livedns-key-revoked" not in shown(headnode, run)


def test_the_provider_key_is_proven_stored_and_never_shown(headnode, api):
    run = bootstrap(headnode)
    lines = run.out.splitlines()
    dns01 = lines.index("  DNS-01 provider credential gandi-main configured")
    assert lines[dns01 + 1:dns01 + 3] == [
        f"  DNS-01 challenges publish to _acme-challenge.{DOMAIN} (zone example.net)",
        "  restarting corvel-corveld to load the DNS-01 configuration",
    ]
    proven = headnode.provider.service.calls("nameservers")
    assert [(call.path, call.headers["authorization"]) for call in proven] == [
        ("/v5/livedns/domains/example.net/nameservers", f"Bearer {KEY}")]
    assert api.state.dns_provider_tokens == {"gandi-main": KEY}
    assert {key: api.one("ConfigEntry", key=key)["value"] for key in SETTINGS} == {
        "dns01.credential_ref": "gandi-main",
        "dns01.challenge_fqdn": f"_acme-challenge.{DOMAIN}",
        "dns01.provider_zone": "example.net",
    }
    assert KEY not in shown(headnode, run)
    assert all(KEY not in json.dumps(credential) for credential in api.all(
        "DnsProviderCredentialMetadata"))

    # Genesis waits for the wildcard bundle, which takes the control plane three asks.
    gate = lines.index(f"== certificate issuance gate: {DOMAIN} ==")
    bundle = api.state.certificate_bundles[DOMAIN]
    assert lines[gate + 1:gate + 4] == [
        "  ...  waiting for the first issuance attempt",
        "  ...  issuance in progress",
        f"  ok   wildcard bundle v1 (notAfter {bundle['not_after'].replace('Z', '+00:00')})",
    ]
    asked = api.calls("certificate_ensure")
    assert len(asked) == 3 and asked[0].json == {"names": [f"*.{DOMAIN}", DOMAIN]}


@pytest.mark.parametrize("force", [False, True])
def test_a_certificate_that_does_not_come_stops_genesis_unless_forced(headnode, api, force):
    api.fail("certificate_ensure", 503, "issuer unreachable")
    run = bootstrap(headnode, *(["--force-skip-cert-gate"] if force else []))
    if not force:
        run.fails(1, "the answers enable ACME, so genesis requires the wildcard bundle",
                  "call POST /v1/certificates/ensure", "issuer unreachable")
        assert run.out.endswith(f"== certificate issuance gate: {DOMAIN} ==\n")
        # The run that goes on finds the external NIC tag that the first one made, and keeps it.
        again = bootstrap(headnode, "--force-skip-cert-gate")
        assert "physnictag" not in again.err
        assert "WARNING: --force-skip-cert-gate: proceeding without" in again.out
        assert len([call for call in headnode.calls("zelnar") if "add" in call["argv"]]) == 1
        return
    lines = run.out.splitlines()
    warning = lines[lines.index(f"== certificate issuance gate: {DOMAIN} ==") + 1]
    assert warning.startswith("WARNING: --force-skip-cert-gate: proceeding without the "
                              "answers-requested certificates (call POST /v1/certificates/ensure: ")
    assert warning.endswith("); the certificate reconciler keeps retrying — watch GET "
                            "/v1/certificates")
    assert "issuer unreachable" in warning
