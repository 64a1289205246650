"""VPCs and what is in them."""

from . import behaviour


@behaviour.defaults("Vpc")
def vpc(api, fields):
    return {"vni": 4096 + len(api.all("Vpc"))}


@behaviour.defaults("Subnet")
def subnet(api, fields):
    owner = api.store.find("Vpc", fields.get("vpc_id"))
    return {"route_table_id": owner["main_route_table_id"]} if owner else {}
