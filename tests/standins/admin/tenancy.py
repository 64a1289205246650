"""Silos, tenants and projects."""

from . import behaviour


@behaviour.defaults("Tenant")
def tenant(api, fields):
    """The tenant called "default" is the one that its silo names as such."""
    silo = api.store.find("Silo", fields.get("silo_id"))
    if silo and fields.get("name") == "default":
        return {"id": silo["default_tenant_id"]}
    return {}


@behaviour.on("silo_create")
def create_silo(api, call):
    silo = call.proceed()
    api.add("Tenant", name="default", silo=silo, created_at=silo["created_at"])
    return silo


def exemptions(api, call):
    return api.all("BillingExemption", tenant_id=call.params["tenant"])


@behaviour.on("silo_tenant_billing_exemption_view")
def view_exemption(api, call):
    answer = {"tenant_id": call.params["tenant"]}
    for exemption in exemptions(api, call):
        answer["exemption"] = exemption
    return answer


@behaviour.on("silo_tenant_billing_exemption_delete")
def clear_exemption(api, call):
    for exemption in exemptions(api, call):
        api.remove(exemption)


@behaviour.on("silo_tenant_billing_exemption_update")
def set_exemption(api, call):
    clear_exemption(api, call)
    return api.add("BillingExemption", tenant_id=call.params["tenant"], **call.json)


@behaviour.on("silo_duzazadov_issuer_update")
def bind_issuer(api, call):
    silo = api.store.get("Silo", call.params["silo"])
    for binding in api.all("SiloIssuerBinding", silo_id=silo.key):
        api.remove(binding)
    return api.add("SiloIssuerBinding", silo_id=silo.key, **call.json)
