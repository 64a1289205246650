"""Certificates of the data center's zone: a bundle that the reconciler issues after a few asks."""

from .. import Refusal, timestamp
from . import behaviour

# What each ensure finds while there is no bundle, in turn; the last one stays. "issued" makes the
# bundle. An issuance is the record's members: {} is an attempt in progress, and one with
# "last_error" a failed attempt.
ISSUED = "issued"


@behaviour.setup
def prepare(api):
    api.state.certificate_course = [None, {}, ISSUED]
    api.state.certificate_bundles = {}


def _apex(names):
    return min((name.removeprefix("*.") for name in names), key=len)


@behaviour.on("certificate_ensure")
def ensure(api, call):
    if not call.json["names"]:
        raise Refusal(400, "names: at least one name is needed")
    zone = _apex(call.json["names"])
    if zone not in api.state.certificate_bundles:
        course = api.state.certificate_course
        found = course.pop(0) if len(course) > 1 else course[0]
        if found != ISSUED:
            reply = {"zone": zone}
            if found is not None:
                reply["issuance"] = {"zone": zone, "consecutive_failures": 0, **found}
            return reply
        versions = len(api.state.certificate_bundles) + 1
        api.state.certificate_bundles[zone] = {
            "zone": zone, "names": sorted(call.json["names"]), "version": versions,
            "not_after": timestamp(days=90),
        }
    return {"zone": zone, "bundle": api.state.certificate_bundles[zone]}
