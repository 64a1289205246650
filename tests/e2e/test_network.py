"""VPCs and what lies in them, floating IPs, and the fleet-wide network commands."""

import pytest

RULE = "firewall-rule create --vpc web --name r --priority 5"
ROUTE = "route create --route-table edge --name r --destination 0.0.0.0/0"
ANY_ID = "5e66cb19-c142-4943-b6a9-a7d295685d64"


@pytest.fixture
def vpc(cli, api):
    vpc = api.add("Vpc", name="web")
    api.add("RouteTable", name="edge", vpc=vpc)
    cli.scope(tenant=api.one("Tenant"), project=api.one("Project"))
    return vpc


def test_a_network_is_built_by_names_and_taken_down(cli, api):
    project = api.add("Project", name="shop")
    cli.scope(tenant=api.one("Tenant"), project=project)
    for command in [
        "vpc create --name web --ipv4-block 10.0.0.0/16",
        "subnet create --vpc web --name front --ipv4-block 10.0.1.0/24",
        "route-table create --vpc web --name edge",
        "nat-gateway create --vpc web --name egress",
        "route create --route-table edge --name out --destination 0.0.0.0/0"
        " --target-nat-gateway egress",
        "fwrule create --vpc web --name https --action allow --direction in --priority 10",
        "ip create --name door",
    ]:
        noun = command.split()[0]
        created = cli(command).fields
        assert cli(f"{noun} show", created["name"]).fields == created
        assert cli(f"{noun} ls").column("NAME") == [created["name"]]

    gateway, address = api.one("NatGateway"), api.one("FloatingIp")
    assert api.one("Route")["target"] == {"kind": "nat_gateway", "nat_gateway_id": gateway["id"]}
    assert api.call("subnet_create").query == {"vpc": api.one("Vpc")["id"]}
    assert api.call("subnet_create").json == {
        "description": "",
        "ipv4_block": "10.0.1.0/24",
        "name": "front",
        "ssh_relay_enabled": True,
    }

    nic = api.add("Nic", name="eth0", subnet=api.one("Subnet"))
    assert cli("ip attach door --nic eth0").lines == [
        f"Floating IP {address['id']} attached to NIC {nic['id']} (address {address['address']})."
    ]
    assert cli("ip ls").column("ATTACHED") == [nic["id"][:8]]

    for noun, name in [
        ("vpc", "web"),
        ("subnet", "front"),
        ("route-table", "edge"),
        ("nat-gateway", "egress"),
        ("floating-ip", "door"),
    ]:
        cli(f"{noun} rm {name} -y").fails(1, " still ", f"while: /v1/{noun}s/{{id}} delete")

    assert cli("ip detach", address["address"]).lines == [
        f"Floating IP {address['id']} detached (address {address['address']})."
    ]
    api.remove(nic)
    for noun, name, step in [
        ("ip", "door", "delete floating ip"),
        ("fwrule", "https", "delete firewall rule"),
        ("route", "out", "delete route"),
        ("nat-gateway", "egress", "delete nat gateway"),
        ("route-table", "edge", "delete route table"),
        ("subnet", "front", "delete subnet"),
        ("vpc", "web", "delete vpc"),
    ]:
        assert f"[1/1] {step}\n" in cli(f"{noun} rm {name} -y").ok().err
        assert cli(f"{noun} ls -j").json == []


@pytest.mark.parametrize(
    "noun, kind, flag, guard, walk",
    [
        ("subnet", "Subnet", "vpc", "subnet_list", "list subnets"),
        ("route-table", "RouteTable", "vpc", "route_table_list", "list route tables"),
        ("nat-gateway", "NatGateway", "vpc", "nat_gateway_list", "list nat gateways"),
        ("route", "Route", "route-table", "route_list_v1", "list routes"),
        ("firewall-rule", "FirewallRuleView", "vpc", None, "/v1/firewall-rules list"),
    ],
)
def test_a_listing_narrows_to_one_parent(cli, api, noun, kind, flag, guard, walk):
    for name, parent in [("a", "one"), ("b", "two")]:
        owner = api.add("Vpc", name=parent)
        if flag == "route-table":
            owner = api.add("RouteTable", name=parent, vpc=owner)
        api.add(kind, name=name, **{flag.replace("-", "_"): owner})
    narrowed, operation = f"{noun} list --{flag} two", f"{noun.replace('-', '_')}_list"

    assert cli(f"{noun} list --sort name").column("NAME") == ["a", "b"]
    assert cli(narrowed).column("NAME") == ["b"]

    api.fail(operation, 500, times=2)
    cli(narrowed).fails(1, f"while: /v1/{noun}s list")
    cli(f"{noun} list").fails(1, f"while: {walk}")
    if guard:
        api.raw(operation, {"items": [], "next_page": "again"})
        cli(narrowed).fails(2, f"repeated a page cursor while listing {guard};")


@pytest.mark.parametrize(
    "flags, sent",
    [
        (
            "--action DENY --direction Out",
            {"action": "deny", "direction": "outbound", "protocol": "any"},
        ),
        (
            "--action allow --direction inbound --protocol icmp --source-cidr 10.0.0.0/8",
            {"protocol": "icmp4", "source_cidr": "10.0.0.0/8"},
        ),
        (
            "--action allow --direction in --protocol TCP"
            " --source-ports ' 0 - 65535' --destination-ports 22",
            {
                "protocol": "tcp",
                "source_ports": {"low": 0, "high": 65535},
                "destination_ports": {"low": 22, "high": 22},
            },
        ),
    ],
)
def test_the_words_of_a_firewall_rule(cli, api, vpc, flags, sent):
    cli(f"{RULE} {flags}").ok()
    usual = {"action": "allow", "direction": "inbound", "description": "", "enabled": True}
    assert api.call("firewall_rule_create").json == {**usual, "name": "r", "priority": 5, **sent}


@pytest.mark.parametrize("target", ["blackhole", "reject", "virtual-gateway"])
def test_the_targets_of_a_route(cli, api, vpc, target):
    cli(f"{ROUTE} --target-{target}").ok()
    assert api.call("route_create").json["target"] == {"kind": target.replace("-", "_")}


@pytest.mark.parametrize(
    "command, network, member",
    [
        ("floating-ip create", "--network", "network_id"),
        ("nat-gateway create --vpc web", "--external-network", "external_network_id"),
    ],
)
def test_an_address_has_exactly_one_source(cli, api, vpc, command, network, member):
    sources = {
        "": {"family": "v4"},
        "--family IPv6": {"family": "v6"},
        f"{network} {ANY_ID}": {member: ANY_ID},
        f"--pool {ANY_ID}": {"pool_id": ANY_ID},
    }
    for number, (flags, sent) in enumerate(sources.items()):
        cli(f"{command} --name n{number} {flags}").ok()
        assert api.changes()[-1].json == {"description": "", "name": f"n{number}", **sent}

    for first in ["--family v4", f"{network} {ANY_ID}"]:
        cli(f"{command} --name n {first} --pool {ANY_ID}").fails(2, "cannot be used with")


ALLOW = f"{RULE} --action allow --direction in"
EXTERNAL = f"system external-subnet configure {ANY_ID} --gateway-ipv6 none"


@pytest.mark.parametrize(
    "command, code, message",
    [
        (f"{RULE} --action Drop --direction in", 1, "unknown action `drop`; expected allow or"),
        (f"{RULE} --action deny --direction up", 1, "unknown direction `up`; expected inbound"),
        (f"{ALLOW} --protocol SCTP", 1, "unknown protocol `sctp`"),
        (f"{ALLOW} --source-ports ssh", 1, "while: port range low `ssh` is not a u16"),
        (f"{ALLOW} --source-ports 1-2-3", 1, "while: port range high `2-3` is not a u16"),
        (f"{ALLOW} --destination-ports 1-65536", 1, "number too large to fit in target type"),
        (f"{ALLOW} --destination-ports 90-80", 1, "port range low (90) > high (80)"),
        (f"{ALLOW} -o nope", 2, 'unknown field "nope"'),
        (ROUTE, 1, "--target-virtual-gateway must be provided (0 given)"),
        (f"{ROUTE} --target-reject --target-nat-gateway x", 1, "must be provided (2 given)"),
        (f"{ROUTE} --target-reject -j -H", 2, "-H omits the table header"),
        ("ip create --name a -o nope", 2, 'unknown field "nope"'),
        ("subnet list --sort nope", 2, "unknown sort column"),
        (f"{EXTERNAL} --gateway-ipv4 none --purposes unknown", 1, "unrecognized address purpose"),
        (f"{EXTERNAL} --gateway-ipv4 none --purposes nat", 2, "invalid value 'nat'"),
        (f"{EXTERNAL} --gateway-ipv4 none", 2, "--purposes <PURPOSES>"),
        (f"{EXTERNAL} --gateway-ipv4 none --disable --purposes external-ip", 2, "cannot be used"),
        (f"{EXTERNAL} --gateway-ipv4 ::1 --disable", 2, "invalid IPv4 address syntax"),
        (f"{EXTERNAL} --gateway-ipv4 none --disable -j -H", 2, "-H omits the table header"),
    ],
)
def test_bad_input_is_refused_before_any_request(cli, api, command, code, message):
    cli(command).fails(code, message)
    assert not api.calls()


def test_an_address_is_attached_in_the_project_that_owns_it(cli, api, vpc):
    other = api.add("Project", tenant=api.add("Tenant"))
    address = api.add("FloatingIp", project=other)
    nic = api.add("Nic", vpc=vpc)

    cli("ip attach", address["id"], "--nic", nic["mac"]).ok()
    assert api.call("project_floating_ip_attach").path == (
        f"/v1/tenants/{other['tenant_id']}/projects/{other['id']}"
        f"/floating-ips/{address['id']}/attach"
    )


def test_the_nic_search_spans_the_fleet_whatever_the_scope(cli, api, vpc):
    subnet = api.add("Subnet", name="front", vpc=vpc)
    instance = api.add("Instance", name="www")
    api.add("Nic", name="near", subnet=subnet, instance=instance)
    api.add("Nic", name="far", primary_ipv4="10.9.9.9", tenant=api.add("Tenant"))

    assert cli("system nics --ip 10.9.9.9").column("NAME") == ["far"]
    assert cli("system nics --subnet front --instance www").column("NAME") == ["near"]
    assert api.calls("system_nic_list")[-1].query == {
        "instance": instance["id"],
        "limit": "500",
        "subnet": subnet["id"],
    }


def test_a_lease_is_found_by_its_mac(cli, api):
    api.add("DhcpLease", mac="90:b8:d0:00:00:01", ipv4="10.0.1.7")
    assert cli("system dhcp-lease-show 90:b8:d0:00:00:01").fields["ipv4"] == "10.0.1.7"
    cli("system dhcp-lease-show 90:b8:d0:00:00:02").fails(3, "/v1/vpc-dhcp-leases/{mac} get")


def test_an_external_subnet_has_its_purposes_and_gateways_replaced(cli, api):
    subnet = api.add("Subnet", name="public", kind="external")
    configure = f"system external-subnet configure {subnet['id']}"

    flags = "--purposes floating-ip,nat-gateway --gateway-ipv4 192.0.2.1 --gateway-ipv6 none"
    assert cli(f"{configure} {flags}").lines == [
        f"Configured external subnet public ({subnet['id']})"
    ]
    flags = "--disable --gateway-ipv4 none --gateway-ipv6 2001:DB8:0::1 -j"
    assert cli(f"{configure} {flags}").json["id"] == subnet["id"]
    assert [call.json for call in api.changes()] == [
        {
            "gateway_ipv4": "192.0.2.1",
            "gateway_ipv6": None,
            "purposes": ["floating-ip", "nat-gateway"],
        },
        {"gateway_ipv4": None, "gateway_ipv6": "2001:db8::1", "purposes": []},
    ]
