"""Silos, tenants and projects."""

from . import behaviour


@behaviour.defaults("Tenant")
def tenant(api, fields):
    """The tenant called "default" is the one that its silo names as such."""
    silo = api.store.find("Silo", fields.get("silo_id"))
    if silo and fields.get("name") == "default":
        return {"id": silo["default_tenant_id"]}
    return {}
