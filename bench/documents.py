"""The inputs of the benchmarks."""

import json
from pathlib import Path

from standins import new_id, timestamp

EXAMPLE = Path(__file__).parents[1] / "examples/multi-node"


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode()


def copies(record, count):
    """Records like this one, each with its own id and name, and not in order of either or age."""
    made = []
    for n in range(count):
        place = n * 7919 % count
        own = {"id": new_id(), "name": f"web-{place}", "created_at": timestamp(minutes=-place)}
        made.append({**record, **own})
    return made


def instance(api):
    """A running instance, with the members that a real one has."""
    return api.add(
        "Instance",
        description='Web server "front" of the Zürich shop',
        brand="bhyve",
        image_id=api.add("Image", name="debian", version="12"),
        billing_id=api.add("Package"),
        host_cn_uuid=api.add("CnView"),
        primary_subnet_id=api.add("Subnet"),
        ssh_key_ids=[api.add("SshKey").key for _ in range(3)],
    )


def answers(nodes):
    """The multi-node example, grown to so many nodes that are all on its admin network."""
    document = json.loads((EXAMPLE / "answers.json").read_text())
    document["datacenter"]["networks"]["admin"].update(
        cidr="10.64.0.0/23", cn_range=["10.64.0.2", "10.64.0.254"]
    )

    compute_node = document["nodes"][-1]
    for n in range(len(document["nodes"]) + 1, nodes + 1):
        own = {"id": f"cn{n}", "match": {"server_uuid": new_id()}, "failure_domain": f"rack{n % 10}"}
        document["nodes"].append({**compute_node, **own})
    return document


def peer_servers(count):
    """A page of `count` servers for `hcloud server list`, with the members that a real one has,
    and no private network, whose name would take it a second request."""
    location = {"id": 1, "name": "fsn1", "description": "Falkenstein DC Park 1", "country": "DE",
                "city": "Falkenstein", "latitude": 50.47612, "longitude": 12.370071,
                "network_zone": "eu-central"}
    datacenter = {"id": 1, "name": "fsn1-dc14", "description": "Falkenstein 1 DC14",
                  "location": location,
                  "server_types": {"supported": [1], "available": [1], "available_for_migration": [1]}}
    server_type = {"id": 1, "name": "cx22", "description": "CX22", "cores": 2, "memory": 4.0,
                   "disk": 40, "deprecated": False, "prices": [], "storage_type": "local",
                   "cpu_type": "shared", "architecture": "x86"}

    def server(n):
        return {
            "id": 1000 + n, "name": f"web-{n}", "status": "running",
            "created": f"2024-01-{n + 1:02}T10:00:00+00:00",
            "public_net": {
                "ipv4": {"id": 2000 + n, "ip": f"198.51.100.{n + 1}", "blocked": False,
                         "dns_ptr": f"static.{n + 1}.100.51.198.example.net"},
                "ipv6": {"id": 3000 + n, "ip": f"2001:db8:{n:x}::/64", "blocked": False,
                         "dns_ptr": []},
                "floating_ips": [], "firewalls": [],
            },
            "private_net": [], "server_type": server_type, "datacenter": datacenter,
            "image": None, "iso": None, "rescue_enabled": False, "locked": False,
            "backup_window": None, "outgoing_traffic": 0, "ingoing_traffic": 0,
            "included_traffic": 21990232555520, "protection": {"delete": False, "rebuild": False},
            "labels": {}, "volumes": [], "load_balancers": [], "primary_disk_size": 40,
            "placement_group": None,
        }

    pagination = {"page": 1, "per_page": 50, "previous_page": None, "next_page": None,
                  "last_page": 1, "total_entries": count}
    return compact({"servers": [server(n) for n in range(count)], "meta": {"pagination": pagination}})
