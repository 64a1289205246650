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
