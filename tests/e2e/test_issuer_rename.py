"""identity issuer rename on the stand-in host, against the identity service brought inside."""

import json

import pytest

from harness.program import BIN
from standins.identity.realms import SYSTEM_REALM, add_system_realm
from standins.identity.sign_in import serve_as
from standins.tokens import issue_tokens

CORVELADM = str(BIN / "corveladm")
ZONE = "6c1d2e3f-0000-4000-8000-0000000000c1"
LAN = "10.88.0.7"
ISSUER_KEY = "corvel:duzazadov_issuer_url"


@pytest.fixture
def scene(standin_host, standin):
    host = standin_host
    identity = standin("identity")
    current = host.reach(identity)
    realm = add_system_realm(identity)
    identity.update(realm, issuer_url=f"{current}/realms/{SYSTEM_REALM}")
    tokens = issue_tokens(identity)
    provider = {"kind": "duzazadov", "issuer": f"{current}/realms/{SYSTEM_REALM}",
                "client_id": "corveladm"}
    config = {"endpoint": "https://corveld.dc.example", "tokens": {"provider": provider, **tokens}}
    host.write("/root/.config/corvel/corveladm/config.json", json.dumps(config)).chmod(0o600)

    host.add_disk("c1t0d0")
    host.run("zpool create -f zones c1t0d0").ok()
    host.configure_zone(ZONE, "corvel-corveld1")
    host.run(["zonecfg", "-z", ZONE, "-f", "-"],
             input='add attr; set name=hostname; set type=string; set value="headnode"; end\n').ok()
    host.run(["zoneadm", "-z", ZONE, "install", "-q", "10", "-x", "nodataset"]).ok()
    host.run(["zoneadm", "-u", ZONE, "boot"]).ok()
    host.run(["/bin/mkdir", "-p", f"/zones/{ZONE}/config"]).ok()
    host.write(f"/zones/{ZONE}/config/metadata.json", json.dumps({
        "customer_metadata": {ISSUER_KEY: current},
        "internal_metadata": {"secret": "kept"},
    }))
    host.zlogin(ZONE, ["/usr/sbin/ipadm", "show-addr", "-p", "-o", "type,addr"],
                stdout=f"static:127.0.0.1/8\ndhcp:{LAN}/24\n")
    return host, identity, current


def rename(host, *words):
    env = {"HOME": "/root", "SSL_CERT_FILE": host.ca_inside}
    return host.run([CORVELADM, "identity", "issuer", "rename", *words], env=env)


def metadata(host):
    return json.loads(host.path(f"/zones/{ZONE}/config/metadata.json").read_text())


def test_a_rename_to_a_served_local_name_moves_the_realm_and_the_zone(scene):
    host, identity, current = scene
    new = host.reach(identity, address=LAN, port=443, names=("corvel.local",))
    serve_as(identity, new)

    run = rename(host, new, "--grace", "600", "--console-url", "https://corvel.local")
    assert run.code == 0, run.err
    assert run.out.startswith(
        f"issuer moved\n   from   {current}/realms/{SYSTEM_REALM}\n"
        f"   to     https://corvel.local/realms/{SYSTEM_REALM}\n"
        f"   still accepted on tokens already in flight:\n"
        f"      {current}/realms/{SYSTEM_REALM} until "
    )
    assert "   the corveld zone was told and restarted\n" in run.out

    stored = metadata(host)
    assert stored["customer_metadata"][ISSUER_KEY] == "https://corvel.local"
    assert stored["customer_metadata"]["corvel:admin_public_url"] == "https://corvel.local"
    assert stored["customer_metadata"]["corvel:duzazadov_issuer_aliases"].startswith(f"{current}|")
    assert stored["internal_metadata"] == {"secret": "kept"}
    assert host.path(f"/zones/{ZONE}/config/metadata.json").stat().st_mode & 0o777 == 0o600
    assert host.path(f"/zones/{ZONE}/root/etc/nodename").read_text() == "corvel\n"

    # The name was published for as long as the rename needed it, and its publisher is gone.
    published = [json.loads(line) for line in
                 host.path("/.corvel-fake/dns-sd.jsonl").read_text().splitlines()]
    assert [(p["host"], p["address"]) for p in published] == [("corvel.local", LAN)]
    alive = host.run(["/bin/kill", "-0", str(published[0]["pid"])])
    assert alive.code != 0
    assert [c["argv"][-1] for c in host.calls("zoneadm") if "reboot" in c["argv"]] == ["reboot"]


@pytest.mark.parametrize("served", ["nothing", "another provider"])
def test_a_name_that_does_not_serve_the_realm_changes_nothing(scene, standin, served):
    host, identity, current = scene
    before = metadata(host)
    if served == "another provider":
        other = standin("identity")
        add_system_realm(other)
        new = host.reach(other, port=8443, names=("login.dc.example",))
    else:
        new = "https://login.dc.example:8443"

    run = rename(host, new)
    assert run.code == 1
    expected = ("does not serve realm" if served == "nothing"
                else "That name is served by a different provider")
    assert expected in run.err
    assert identity.calls("realm_issuer_rename") == []
    assert identity.all("RealmView")[0]["issuer_url"] == f"{current}/realms/{SYSTEM_REALM}"
    assert metadata(host) == before
    assert not [c for c in host.calls("zoneadm") if "reboot" in c["argv"]]
