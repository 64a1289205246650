"""Metering: the instances that run have run, fully observed, through any window asked for."""

from datetime import datetime, timedelta

from standins import timestamp

# The scope of a query -> the identity that each of its rows stands for.
ROW_IDENTITY = {
    "dc": "silo_id",
    "silo": "tenant_id",
    "tenant": "project_id",
    "project": "instance_id",
    "instance": "instance_id",
}
MINUTE_MILLIS = 60_000


def add_usage(api):
    api.on("metering_usage_list", lambda call: usage(api, call.query))
    api.on("metering_coverage_list", lambda call: coverage(api, call.query))


def minutes_in(query):
    span = datetime.fromisoformat(query["to"]) - datetime.fromisoformat(query["from"])
    return span // timedelta(minutes=1)


def evidence_set(api, query):
    return {
        "from": query["from"],
        "to": query["to"],
        "evaluated_at": timestamp(),
        "evidence_digest": "5d41c7e09b2f",
        "source_file_count": len(api.all("CnView", state="approved")) * minutes_in(query) // 60,
    }


def identities(api, instance):
    return {
        "silo_id": api.store.get("Tenant", instance["tenant_id"])["silo_id"],
        "tenant_id": instance["tenant_id"],
        "project_id": instance["project_id"],
        "instance_id": instance["id"],
    }


def usage(api, query):
    name = ROW_IDENTITY[query["scope"]]
    groups = {}
    for instance in api.all("Instance", state="running"):
        scope = identities(api, instance)
        if all(query.get(key, value) == value for key, value in scope.items()):
            groups.setdefault(scope[name], []).append(instance)

    rows = [{"scope": {name: key}, **figures(api, group, query)} for key, group in groups.items()]
    return {"evidence_set": evidence_set(api, query), "rows": rows}


def figures(api, instances, query):
    def throughout(amount):
        return {"exact": True, "value": str(amount * minutes_in(query) * MINUTE_MILLIS)}

    disks = [disk for instance in instances for disk in api.all("DiskView", instance=instance)]
    return {
        "period_start": query["from"],
        "period_end": query["to"],
        "instance_count": len(instances),
        "instance_count_exact": True,
        "running_millis": throughout(len(instances)),
        "cpu_cap_millis": throughout(sum(each["cpu"] for each in instances) * 100),
        "ram_byte_millis": throughout(sum(each["memory_bytes"] for each in instances)),
        "disk_byte_millis": throughout(sum(disk["size_bytes"] for disk in disks)),
    }


def coverage(api, query):
    minutes = minutes_in(query)
    items = [
        {
            "cn_uuid": node.key,
            "received_scan_count": minutes,
            "complete_scan_count": minutes,
            "covered_millis": minutes * MINUTE_MILLIS,
            "expected_millis": minutes * MINUTE_MILLIS,
            "file_count": minutes // 60,
        }
        for node in api.all("CnView", state="approved")
    ]
    return {"evidence_set": evidence_set(api, query), "items": items}
