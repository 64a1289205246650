"""VPCs and what is in them."""

from .. import Refusal
from . import behaviour


@behaviour.defaults("Vpc")
def vpc(api, fields):
    return {"vni": 4096 + len(api.all("Vpc"))}


@behaviour.defaults("Subnet")
def subnet(api, fields):
    owner = api.store.find("Vpc", fields.get("vpc_id"))
    return {"route_table_id": owner["main_route_table_id"]} if owner else {}


@behaviour.defaults("NatGateway")
def nat_gateway(api, fields):
    return {"public_address": f"198.51.100.{2 + len(api.all('NatGateway'))}"}


@behaviour.defaults("FloatingIp")
def floating_ip(api, fields):
    return {"address": f"203.0.113.{10 + len(api.all('FloatingIp'))}"}


@behaviour.on("nat_gateway_delete")
def delete_nat_gateway(api, call):
    for route in api.all("Route"):
        if route["target"].get("nat_gateway_id") == call.params["nat_gateway_id"]:
            raise Refusal(409, f"route {route['name']} still targets the gateway")
    return call.proceed()


@behaviour.on("floating_ip_delete")
def delete_floating_ip(api, call):
    if api.store.get("FloatingIp", call.params["floating_ip_id"]).get("attached_to"):
        raise Refusal(409, "the floating IP is still attached")
    return call.proceed()


@behaviour.on("vpc_dhcp_lease_lookup")
def lease(api, call):
    return api.store.get("DhcpLease", call.params["mac"])


@behaviour.on("project_floating_ip_attach")
def attach(api, call):
    address = call.proceed()
    nic = api.store.get("Nic", call.json["nic_id"])
    return api.update(address, attached_to={"nic_id": nic, "instance_id": nic["instance_id"]})


@behaviour.on("project_floating_ip_detach")
def detach(api, call):
    return api.update(call.proceed(), attached_to=None)
