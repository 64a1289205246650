"""Services, links, addresses, routes and NIC tags in the stand-in host."""

import json

from .forms import Row, check

FMRI = "svc:/corvel/agent:default"
MANIFEST = """<?xml version="1.0"?>
<service_bundle type="manifest" name="agent">
  <service name="corvel/agent" type="service" version="1">
    <create_default_instance enabled="true"/>
  </service>
</service_bundle>
"""

SERVICES = [
    Row("svcs -H -o state svc:/corvel/agent", 1, "doesn't match any instances"),
    Row("svccfg import /var/svc/manifest/agent.xml"),
    Row("svcs -H -o state svc:/corvel/agent", 0, "online\n"),
    Row(f"svcadm disable -s {FMRI}"),
    Row(
        f"/usr/bin/svcs -H -o state,fmri {FMRI} svc:/corvel/other:default",
        1,
        f"disabled      {FMRI}\n",
    ),
    Row(f"svcadm enable -s {FMRI}"),
    Row(f"svcadm clear {FMRI}", 1, "not in a maintenance or degraded state"),
    Row(f"svcadm restart {FMRI}"),
    Row(f"svcadm disable {FMRI}"),
    Row(f"svcs -H -o state {FMRI}", 0, "disabled\n"),
    Row(f"svccfg delete {FMRI}"),
    Row(f"svccfg delete {FMRI}", 1, "doesn't match"),
]


def test_services_and_their_scripted_transitions(standin_host):
    host = standin_host
    host.write("/var/svc/manifest/agent.xml", MANIFEST)
    check(host, SERVICES[:8])
    with host.edit() as state:
        state["services"][FMRI].update(state="maintenance", script=["offline*", "online*"])
    check(
        host,
        [
            Row(f"svcadm clear {FMRI}"),
            Row(f"svcs -H -o state {FMRI}", 0, "offline*\n"),
            Row(f"svcs -H -o state {FMRI}", 0, "online*\n"),
            Row(f"svcs -H -o state {FMRI}", 0, "online*\n"),
        ],
    )
    check(host, SERVICES[8:])


LINKS = [
    Row("/usr/sbin/dladm show-phys", 0, "e1000g0      Ethernet             up         1000"),
    Row("dladm show-vnic vnic0", 1, "object not found"),
    Row("dladm create-vnic -t -l e1000g9 vnic0", 1, "invalid link name"),
    Row("dladm create-vnic -t -l e1000g0 vnic0"),
    Row("dladm show-vnic vnic0", 0, "vnic0        e1000g0"),
    Row("dladm create-aggr -t -L active -l e1000g0 -l e1000g1 aggr0"),
    Row("dladm show-aggr aggr0", 0, "aggr0"),
    Row("dladm show-aggr -L -p -o port,sync aggr0", 0, "e1000g0:yes\ne1000g1:yes\n"),
    Row("/usr/sbin/dladm show-aggr -x", 0, "aggr0      --"),
    Row("ipadm create-addr -t -T static -a 10.0.0.5/24 vnic0/v4"),
    Row("ipadm show-addr vnic0/v4", 0, "vnic0/v4          static   ok           10.0.0.5/24"),
    Row("ipadm show-addr -p -o addr", 0, "10.0.0.5/24\n"),
    Row("ipadm delete-addr vnic0/v4"),
    Row("ipadm show-addr vnic0/v4", 1, "address object not found"),
    Row("ipadm create-addr -t -T static -a 10.0.0.6/24 vnic0/v4"),
    Row("ipadm delete-if vnic0"),
    Row("ipadm delete-if vnic0", 1, "Interface does not exist"),
    Row("dladm delete-vnic vnic0"),
    Row("dladm delete-aggr aggr0"),
    Row("dladm show-aggr aggr0", 1, "object not found"),
    Row("route -n get default", 1, "route has not been found"),
    Row("route -n add default 10.0.0.1"),
    Row("route -n get default", 0, "    gateway: 10.0.0.1\n"),
    Row("netstat -rn -f inet", 0, "default              10.0.0.1             UG"),
    Row("route -n delete default 10.0.0.1"),
    Row("route -n delete default 10.0.0.1", 1, "not in table"),
    Row("zelnar exists -l sdc_underlay", 1),
    Row("zelnar add -l sdc_underlay"),
    Row("/usr/bin/zelnar exists -l sdc_underlay"),
    Row("zelnar exists sdc_underlay"),
    Row("zelnar add -p mtu=9000 external e1000g1"),
    Row("zelnar exists external"),
    Row("zelnar exists -l external", 1),
    Row("zelnar add external e1000g1", 1, "already exists"),
    Row("zelnar delete -f external"),
    Row("zelnar delete -f external", 1, "does not exist"),
    Row("zelnar exists external", 1),
]


def test_links_addresses_routes_and_tags(standin_host):
    host = standin_host
    with host.edit() as state:
        state["phys"] = [{"link": "e1000g0"}, {"link": "e1000g1", "state": "down", "speed": 0}]
    check(host, LINKS)
    assert host.state()["nictags"] == {"sdc_underlay": {"local": True}}


# A registration that lasts until it is killed, spawned rather than run.
DNS_SD = [Row("dns-sd -P corveladm-rename _http._tcp local 8090 corvel.local 192.168.7.20")]


def test_a_proxy_registration_resolves_while_it_runs(standin_host):
    child = standin_host.spawn(DNS_SD[0].command)
    for _ in range(200):
        if standin_host.run("getent hosts corvel.local").out.startswith("192.168.7.20"):
            break
        standin_host.run("sleep 0.05")
    else:
        raise AssertionError("corvel.local never resolved")
    logged = [json.loads(line) for line in standin_host.path("/.corvel-fake/dns-sd.jsonl").read_text().splitlines()]
    assert [(e["host"], e["address"]) for e in logged] == [("corvel.local", "192.168.7.20")]
    child.kill()
