"""VPCs and what is in them."""

from . import behaviour


@behaviour.defaults("Vpc")
def vpc(api, fields):
    return {"vni": 4096 + len(api.all("Vpc"))}


@behaviour.defaults("Subnet")
def subnet(api, fields):
    owner = api.store.find("Vpc", fields.get("vpc_id"))
    return {"route_table_id": owner["main_route_table_id"]} if owner else {}


@behaviour.on("project_floating_ip_attach")
def attach(api, call):
    address = call.proceed()
    nic = api.store.get("Nic", call.json["nic_id"])
    return api.update(address, attached_to={"nic_id": nic, "instance_id": nic["instance_id"]})


@behaviour.on("project_floating_ip_detach")
def detach(api, call):
    return api.update(call.proceed(), attached_to=None)
