"""svccfg, svcadm and svcs. A service may carry a script of the states that its next looks at it
will see ("offline*", "online*", then "online"), for the callers that wait on a transition."""

import os
import re
from pathlib import Path

from registry import form, tool

tool("svccfg", "/usr/sbin/svccfg")
tool("svcadm", "/usr/sbin/svcadm")
tool("svcs", "/usr/bin/svcs")


def fmri_key(services, text):
    """The service an FMRI names: full, without "svc:/", or without its default instance."""
    text = text if text.startswith("svc:/") else "svc:/" + text.lstrip("/")
    for key in (text, text + ":default"):
        if key in services:
            return key
    return None


def no_match(call, program, text):
    return call.complain(f"{program}: Pattern '{text}' doesn't match any instances")


def show(service):
    if service.get("script"):
        service["state"] = service["script"].pop(0)
    return service["state"]


@form("svccfg", "import {path}")
def svccfg_import(call, m):
    path = Path(m.one("path"))
    try:
        manifest = path.read_text()
    except OSError as problem:
        return call.complain(f'svccfg: couldn\'t open "{path}": {problem.strerror}')
    service = re.search(r"<service\s+name=['\"]([^'\"]+)", manifest)
    if not service:
        return call.complain(f"svccfg: {path}: not a service manifest")
    instances = re.findall(
        r"<instance\s+name=['\"]([^'\"]+)['\"][^>]*enabled=['\"](\w+)", manifest
    ) or [
        (
            "default",
            "true"
            if re.search(r"<create_default_instance\s+enabled=['\"]true", manifest)
            else "false",
        )
    ]
    for instance, enabled in instances:
        key = f"svc:/{service.group(1)}:{instance}"
        call.state["services"][key] = {
            "state": "online" if enabled == "true" else "disabled",
            "manifest": str(path),
        }


@form("svccfg", "delete {fmri}")
def svccfg_delete(call, m):
    services = call.state["services"]
    key = fmri_key(services, m.one("fmri"))
    if key is None:
        return no_match(call, "svccfg", m.one("fmri"))
    del services[key]


@form("svccfg", "-s svc:/jarnvik/kiplo:execute setprop start/timeout_seconds = count: {seconds}")
def svccfg_kiplo_timeout(call, m):
    repository = call.state.setdefault("repositories", {})
    where = os.environ.get("SVCCFG_REPOSITORY", "")
    repository.setdefault(where, {})["svc:/jarnvik/kiplo:execute/start/timeout_seconds"] = m.one(
        "seconds"
    )


@form("svcadm", "clear|restart {fmri}", "enable -s {fmri}", "disable -s {fmri}", "disable {fmri}")
def svcadm(call, m):
    services = call.state["services"]
    key = fmri_key(services, m.one("fmri"))
    if key is None:
        return no_match(call, "svcadm", m.one("fmri"))
    service = services[key]
    verb = call.argv[0]
    if verb == "clear":
        if service["state"] != "maintenance":
            return call.complain(
                f'svcadm: Instance "{key}" is not in a maintenance or degraded state.'
            )
        service["state"] = "online"
    elif verb == "restart":
        if service["state"] == "disabled":
            return 0
        service["state"] = service.get("restart_to", "online")
    elif verb == "enable":
        service["state"] = service.get("enable_to", "online")
    else:
        service["state"] = "disabled"


@form("svcs", "-H -o state {fmri}")
def svcs_state(call, m):
    services = call.state["services"]
    key = fmri_key(services, m.one("fmri"))
    if key is None:
        return no_match(call, "svcs", m.one("fmri"))
    call.say(show(services[key]))


@form("svcs", "-H -o state,fmri {fmri...}")
def svcs_states(call, m):
    services = call.state["services"]
    code = 0
    for text in m.all("fmri"):
        key = fmri_key(services, text)
        if key is None:
            code = no_match(call, "svcs", text)
            continue
        call.say(f"{show(services[key]):<14}{key}")
    return code
