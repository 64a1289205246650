"""Package catalogs: families of versions, of which at most one is on offer."""

from standins import Refusal

from . import behaviour


def family(api, call):
    return api.all("Package", silo_id=call.params["silo_id"], name=call.json["name"])


def publish(api, call, version):
    return api.add("Package", silo_id=call.params["silo_id"], version=version, **call.json)


@behaviour.defaults("Package")
def package(api, fields):
    return {"active": True, "version": 1}


@behaviour.on("silo_package_list")
def catalog(api, call):
    versions = api.all("Package", silo_id=call.params["silo_id"])
    return [p for p in versions if p["active"] or call.query.get("all_versions") == "true"]


@behaviour.on("silo_package_create")
def create(api, call):
    if family(api, call):
        raise Refusal(409, "the package family already exists")
    return publish(api, call, version=1)


@behaviour.on("silo_package_update")
def update(api, call):
    if not (versions := family(api, call)):
        raise Refusal(404, "no such package family")
    for older in versions:
        older["active"] = False
    return publish(api, call, version=max(older["version"] for older in versions) + 1)
