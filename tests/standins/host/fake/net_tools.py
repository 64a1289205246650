"""dladm, ipadm, netstat, route and zelnar over the links, addresses, routes and NIC tags of the
state, and the proxy registrations of dns-sd. Physical links are the state's `phys` list, which a
test fills."""

import os
import time

from registry import form, tool
from state import append_line

tool("dladm", "/usr/sbin/dladm")
tool("ipadm", "/usr/sbin/ipadm")
tool("netstat", "/usr/bin/netstat")
tool("route", "/usr/sbin/route")
tool("dhcpinfo", "/usr/sbin/dhcpinfo")
tool("ping", "/usr/sbin/ping")
tool("zelnar", "/usr/bin/zelnar")


def link_names(st):
    return (
        {p["link"] for p in st["phys"]}
        | set(st["vnics"])
        | set(st["aggrs"])
        | {t for t, tag in st["nictags"].items() if tag.get("local")}
    )


@form("dladm", "show-vnic {vnic}")
def show_vnic(call, m):
    vnic = call.state["vnics"].get(m.one("vnic"))
    if vnic is None:
        return call.complain(f"dladm: invalid vnic name '{m.one('vnic')}': object not found")
    call.say("LINK         OVER         SPEED  MACADDRESS        MACADDRTYPE       VID")
    call.say(f"{m.one('vnic'):<12} {vnic['over']:<12} 1000   {vnic['mac']:<17} random            0")


@form("dladm", "create-vnic -t -l {link} {vnic}")
def create_vnic(call, m):
    st = call.state
    name, over = m.one("vnic"), m.one("link")
    if over not in link_names(st):
        return call.complain(f"dladm: invalid link name '{over}'")
    if name in link_names(st):
        return call.complain(f"dladm: vnic creation over {over} failed: object already exists")
    index = len(st["vnics"]) + 1
    st["vnics"][name] = {"over": over, "mac": f"2:8:20:0:0:{index:x}"}


@form("dladm", "delete-vnic {vnic}", "delete-vnic -t {vnic}")
def delete_vnic(call, m):
    if call.state["vnics"].pop(m.one("vnic"), None) is None:
        return call.complain("dladm: vnic deletion failed: object not found")


@form("dladm", "show-aggr {aggr}")
def show_aggr(call, m):
    aggr = call.state["aggrs"].get(m.one("aggr"))
    if aggr is None:
        return call.complain(f"dladm: invalid aggregation name '{m.one('aggr')}': object not found")
    call.say("LINK            POLICY   ADDRPOLICY           LACPACTIVITY  LACPTIMER   FLAGS")
    call.say(
        f"{m.one('aggr'):<15} L4       auto                 {aggr['mode']:<13} short       -----"
    )


@form("dladm", "create-aggr -t -L {mode} [-l {port}]... {aggr}")
def create_aggr(call, m):
    st = call.state
    name = m.one("aggr")
    phys = {p["link"] for p in st["phys"]}
    for port in m.all("port"):
        if port not in phys:
            return call.complain(f"dladm: invalid link name '{port}'")
    if name in link_names(st):
        return call.complain("dladm: create operation failed: object already exists")
    st["aggrs"][name] = {"mode": m.one("mode"), "ports": m.all("port")}


@form("dladm", "delete-aggr {aggr}")
def delete_aggr(call, m):
    if call.state["aggrs"].pop(m.one("aggr"), None) is None:
        return call.complain("dladm: delete operation failed: object not found")


@form("dladm", "show-aggr -L -p -o port,sync {aggr}")
def show_aggr_sync(call, m):
    aggr = call.state["aggrs"].get(m.one("aggr"))
    if aggr is None:
        return call.complain(f"dladm: invalid aggregation name '{m.one('aggr')}': object not found")
    synced = aggr.get("sync", {})
    for port in aggr["ports"]:
        call.say(f"{port}:{synced.get(port, 'yes')}")


@form("dladm", "show-phys")
def show_phys(call, m):
    call.say("LINK         MEDIA                STATE      SPEED  DUPLEX    DEVICE")
    for p in call.state["phys"]:
        call.say(
            f"{p['link']:<12} {p.get('media', 'Ethernet'):<20} {p.get('state', 'up'):<10} "
            f"{p.get('speed', 1000):<6} {p.get('duplex', 'full'):<9} {p.get('device', p['link'])}"
        )


@form("dladm", "show-phys -p -o link")
def show_phys_links(call, m):
    for p in call.state["phys"]:
        call.say(p["link"])


@form("dhcpinfo", "-i {link} DNSserv")
def dhcp_dns(call, m):
    """The DNS servers a link's DHCP lease gave: the phys entry's `dhcp_dns`."""
    port = next((p for p in call.state["phys"] if p["link"] == m.one("link")), None)
    if port is None or "dhcp_dns" not in port:
        return 2
    call.say(" ".join(port["dhcp_dns"]))


@form("dladm", "show-linkprop -c -o possible -p mtu {link}")
def show_mtu(call, m):
    """The frame sizes a port may take: its `mtu_possible`, or "1500-9000"."""
    port = next((p for p in call.state["phys"] if p["link"] == m.one("link")), None)
    if port is None:
        return call.complain(f"dladm: invalid link name '{m.one('link')}'")
    call.say(port.get("mtu_possible", "1500-9000"))


@form("dladm", "show-aggr -x")
def show_aggr_extended(call, m):
    call.say("LINK       PORT           SPEED DUPLEX   STATE     ADDRESS            PORTSTATE")
    for name, aggr in sorted(call.state["aggrs"].items()):
        call.say(f"{name:<10} --             1000Mb full    up        2:8:20:0:0:1       --")
        for port in aggr["ports"]:
            call.say(f"           {port:<14} 1000Mb full    up        2:8:20:0:0:1       attached")


# ipadm


@form("ipadm", "delete-if {interface}")
def delete_if(call, m):
    name = m.one("interface")
    addresses = call.state["addresses"]
    owned = [a for a in addresses if a.split("/")[0] == name]
    if not owned and not call.state.get("interfaces", {}).get(name):
        return call.complain(f"ipadm: cannot delete interface {name}: Interface does not exist")
    for address in owned:
        del addresses[address]
    call.state.get("interfaces", {}).pop(name, None)


@form("ipadm", "show-addr {addrobj}")
def show_addr(call, m):
    address = call.state["addresses"].get(m.one("addrobj"))
    if address is None:
        return call.complain("ipadm: address object not found")
    call.say("ADDROBJ           TYPE     STATE        ADDR")
    call.say(f"{m.one('addrobj'):<17} static   ok           {address['cidr']}")


@form("ipadm", "show-addr -p -o addrobj,type,addr [{addrobj}]")
def show_addr_typed(call, m):
    wanted = m.one("addrobj")
    for name, address in call.state["addresses"].items():
        if wanted is None or name == wanted:
            call.say(f"{name}:{address.get('type', 'static')}:{address['cidr']}")


@form("ipadm", "create-if -t {interface}")
def create_if(call, m):
    name = m.one("interface")
    if name not in link_names(call.state):
        return call.complain(f"ipadm: cannot create interface {name}: No such interface")
    call.state.setdefault("interfaces", {})[name] = True


@form("ipadm", "create-addr -t -T dhcp -w {seconds} {addrobj}")
def create_dhcp_addr(call, m):
    """A lease from the state's `dhcp_offers`, the next one each time; none when it is empty."""
    name = m.one("addrobj")
    if name.split("/")[0] not in call.state.get("interfaces", {}):
        return call.complain(f"ipadm: cannot create address: Interface does not exist")
    offers = call.state.get("dhcp_offers", [])
    if not offers:
        return call.complain("ipadm: cannot create address: DHCP timed out")
    call.state["addresses"][name] = {"cidr": offers.pop(0), "type": "dhcp"}


@form("ipadm", "delete-addr -r {addrobj}")
def release_addr(call, m):
    if call.state["addresses"].pop(m.one("addrobj"), None) is None:
        return call.complain("ipadm: could not delete address: Object not found")


@form("ping", "{address} {seconds}")
def ping(call, m):
    """Answers for the addresses in the state's `answering`."""
    if m.one("address") in call.state.get("answering", []):
        call.say(f"{m.one('address')} is alive")
        return 0
    call.say(f"no answer from {m.one('address')}")
    return 1


@form("ipadm", "show-addr -p -o addr")
def show_addr_parsable(call, m):
    for address in call.state["addresses"].values():
        call.say(address["cidr"])


@form("ipadm", "create-addr -t -T static -a {cidr} {addrobj}")
def create_addr(call, m):
    name = m.one("addrobj")
    if "/" not in name:
        return call.complain(f"ipadm: Invalid address object name: {name}")
    if name in call.state["addresses"]:
        return call.complain("ipadm: cannot create address: Address object already exists")
    call.state["addresses"][name] = {"cidr": m.one("cidr")}


@form("ipadm", "delete-addr {addrobj}")
def delete_addr(call, m):
    if call.state["addresses"].pop(m.one("addrobj"), None) is None:
        return call.complain("ipadm: could not delete address: Object not found")


@form("netstat", "-rn -f inet")
def netstat_routes(call, m):
    call.say("")
    call.say("Routing Table: IPv4")
    call.say("  Destination           Gateway           Flags  Ref     Use     Interface")
    call.say("-------------------- -------------------- ----- ----- ---------- ---------")
    for route in call.state["routes"]:
        call.say(
            f"{route['destination']:<20} {route['gateway']:<20} UG        2          0 "
            f"{route.get('interface', '')}"
        )
    call.say(f"{'127.0.0.1':<20} {'127.0.0.1':<20} UH        2          0 lo0")


@form("route", "-n get default")
def route_get_default(call, m):
    found = [r for r in call.state["routes"] if r["destination"] == "default"]
    if not found:
        return call.complain("route: route has not been found")
    call.say("   route to: default\ndestination: default\n       mask: default")
    call.say(f"    gateway: {found[0]['gateway']}\n  interface: {found[0].get('interface', 'net0')}")


@form("route", "-n add default {gateway}", "-n delete default {gateway}")
def route_default(call, m):
    routes = call.state["routes"]
    gateway = m.one("gateway")
    present = [r for r in routes if r["destination"] == "default" and r["gateway"] == gateway]
    if call.argv[1] == "add":
        if present:
            return call.complain(f"add net default: gateway {gateway}: entry exists")
        routes.append({"destination": "default", "gateway": gateway})
        call.say(f"add net default: gateway {gateway}")
    else:
        if not present:
            return call.complain(f"delete net default: gateway {gateway}: not in table")
        routes.remove(present[0])
        call.say(f"delete net default: gateway {gateway}")


# NIC tags


@form("zelnar", "exists -l {tag}")
def tag_exists(call, m):
    tag = call.state["nictags"].get(m.one("tag"))
    return 0 if tag and tag.get("local") else 1


@form("zelnar", "exists {tag}")
def any_tag_exists(call, m):
    return 0 if m.one("tag") in call.state["nictags"] else 1


@form("zelnar", "add -l {tag}")
def tag_add_local(call, m):
    if m.one("tag") in call.state["nictags"]:
        return call.complain(f"zelnar: nic tag \"{m.one('tag')}\" already exists")
    call.state["nictags"][m.one("tag")] = {"local": True}


@form("zelnar", "add [-p {prop}] {tag} {nic}")
def tag_add(call, m):
    if m.one("tag") in call.state["nictags"]:
        return call.complain(f"zelnar: nic tag \"{m.one('tag')}\" already exists")
    tag = {"nic": m.one("nic")}
    if m.one("prop"):
        key, _, value = m.one("prop").partition("=")
        if key != "mtu" or not value.isdigit():
            return call.complain(f"zelnar: invalid property \"{m.one('prop')}\"")
        tag["mtu"] = int(value)
    call.state["nictags"][m.one("tag")] = tag


@form("zelnar", "delete -f {tag}")
def tag_delete(call, m):
    if call.state["nictags"].pop(m.one("tag"), None) is None:
        return call.complain(f"zelnar: nic tag \"{m.one('tag')}\" does not exist")


tool("dns-sd", "/usr/bin/dns-sd")


@form("dns-sd", "-P {name} {type} {domain} {port} {host} {address}", unlocked=True)
def dns_sd_proxy(call, m):
    """A proxy registration, until killed: the host name resolves to the address through
    /etc/hosts from the moment it is registered. Each registration is logged in dns-sd.jsonl with
    its pid, so that a test can see the child go."""
    with open("/etc/hosts", "a") as hosts:
        hosts.write(f"{m.one('address')} {m.one('host')}\n")
    append_line("dns-sd.jsonl", {"pid": os.getpid(), "host": m.one("host"), "address": m.one("address")})
    while True:
        time.sleep(1)
