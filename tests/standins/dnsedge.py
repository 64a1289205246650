"""Name servers inside a stand-in host: Debian's nsd, authoritative for the zones a test writes,
on an address of the host's own network namespace; and corvel-dnsedge0's health document.

    parent = NameServer(host, "10.53.0.1", {"example.test": delegation(...)})
    edge = serve_dnsedge(host, "10.0.0.53", "dc.example.test", NAMESERVERS)

A zone is given as the lines of its records, relative to its origin ("." is the root). The servers answer only
inside the host, and are stopped with it."""

import json
import time

NSD = "/usr/sbin/nsd"
HEALTH_PORT = 8053

# Run inside the host: whether the server at argv[1] answers the query in hex at argv[2].
ANSWERS = """import socket, sys
ask = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
ask.settimeout(0.2)
ask.sendto(bytes.fromhex(sys.argv[2]), (sys.argv[1], 53))
ask.recv(512)"""


def absolute(origin):
    """The origin as a zone file writes it: "." for the root, "name." for any other."""
    return "." if origin == "." else f"{origin}."


def soa_query(origin):
    labels = [label for label in origin.split(".") if label]
    name = b"".join(bytes([len(label)]) + label.encode() for label in labels)
    return (b"\x00\x01\x00\x00\x00\x01" + bytes(6) + name + b"\x00\x00\x06\x00\x01").hex()


def soa(origin, serial=2026122901):
    under = "" if origin == "." else f"{origin}."
    return f"@ SOA ns.{under} hostmaster.{under} {serial} 3600 600 86400 300"


def delegation(child, nameservers, glue=None):
    """A parent zone's lines: its own server `a.ns`, and NS and glue for `child` (relative).
    `nameservers` are (fqdn, address) pairs; `glue` overrides their addresses by fqdn."""
    glue = glue or {}
    lines = ["@ NS a.ns", "a.ns A {self}"]
    for fqdn, address in nameservers:
        lines.append(f"{child} NS {fqdn}.")
        lines.append(f"{fqdn}. A {glue.get(fqdn, address)}")
    return lines


class NameServer:
    """One nsd, serving `zones` ({origin: [record lines]}) on `address` port 53."""

    def __init__(self, host, address, zones):
        self.host = host
        self.address = address
        folder = f"/var/tmp/nsd-{address}"
        host.add_address(f"{address}/32")
        host.run(["mkdir", "-p", folder]).ok()
        config = [
            "server:",
            f"  ip-address: {address}",
            "  port: 53",
            '  username: ""',
            '  chroot: ""',
            f"  zonesdir: {folder}",
            f"  pidfile: {folder}/nsd.pid",
            '  database: ""',
            f"  zonelistfile: {folder}/zone.list",
            f"  xfrdfile: {folder}/xfrd.state",
            f"  xfrdir: {folder}",
            f"  logfile: {folder}/nsd.log",
            "  server-count: 1",
            "  do-ip6: no",
            "  hide-version: yes",
            "remote-control:",
            "  control-enable: no",
        ]
        for origin, records in zones.items():
            body = [f"$ORIGIN {absolute(origin)}", "$TTL 300", soa(origin)]
            body += [line.replace("{self}", address) for line in records]
            file = "root.zone" if origin == "." else f"{origin}.zone"
            host.write(f"{folder}/{file}", "\n".join(body) + "\n")
            config += ["zone:", f"  name: {origin}", f"  zonefile: {file}"]
        host.write(f"{folder}/nsd.conf", "\n".join(config) + "\n")
        self.process = host.spawn([NSD, "-d", "-c", f"{folder}/nsd.conf"])
        self._await(next(iter(zones)), folder)

    def _await(self, origin, folder):
        for _ in range(100):
            if self.host.run(["/usr/bin/python3", "-c", ANSWERS, self.address,
                              soa_query(origin)]).code == 0:
                return
            time.sleep(0.05)
        log = self.host.path(f"{folder}/nsd.log")
        raise RuntimeError(f"nsd does not answer on {self.address}: "
                           f"{log.read_text() if log.exists() else 'no log'}")


def serve_dnsedge(host, admin, domain, nameservers, bound=None):
    """corvel-dnsedge0 as genesis meets it: nsd serving `domain` on the admin address, and the
    health document on port 8053 listing `bound` (by default every nameserver address) as the
    addresses its listener holds."""
    records = ["@ NS ns1", *(f"{fqdn}. A {address}" for fqdn, address in nameservers)]
    server = NameServer(host, admin, {domain: records})
    folder = f"/var/tmp/dnsedge-{admin}"
    bound = [address for _, address in nameservers] if bound is None else bound
    host.write(f"{folder}/v1/health", json.dumps({"external_bound": bound, "zones": [domain]}))
    health = host.spawn(["/usr/bin/python3", "-m", "http.server", str(HEALTH_PORT), "--bind",
                         admin, "--directory", folder])
    url = f"http://{admin}:{HEALTH_PORT}/v1/health"
    asked = f"import urllib.request; urllib.request.urlopen('{url}')"
    for _ in range(100):
        if host.run(["/usr/bin/python3", "-c", asked]).code == 0:
            return server, health
        time.sleep(0.05)
    raise RuntimeError(f"the health document is not served on {admin}")
