"""zoneadm, zonecfg, zlogin, zoneevent, the brand installers, pelvo and quarn.

A zone's configuration is kept as properties and resource blocks, the form that zonecfg's script
and export share; each change of state adds a line to the zone event stream."""

import base64
import json
import os
import re
import shlex
import subprocess
import sys
import time
import uuid as uuids
from pathlib import Path

import zfs_tools
from patterns import Pattern
from registry import form, tool
from state import FAKE_DIR, append_line

tool("zoneadm", "/usr/sbin/zoneadm")
tool("zonecfg", "/usr/sbin/zonecfg")
tool("zlogin", "/usr/sbin/zlogin")
tool("zoneevent", "/usr/vm/sbin/zoneevent")
tool("binstall", "/usr/lib/brand/bhyve/binstall")
tool("minstall", "/usr/lib/brand/morlek/minstall", "/usr/lib/brand/morlek-minimal/minstall")
tool("pelvo", "/usr/sbin/pelvo")
tool("quarn", "/usr/sbin/quarn")

EVENTS = "zone-events.jsonl"


def event(zone, old, new):
    append_line(
        EVENTS,
        {
            "zonename": zone["name"],
            "uuid": zone["uuid"],
            "oldstate": old,
            "newstate": new,
            "when": time.time_ns(),
        },
    )


def set_state(call, zone, new):
    old = zone["state"]
    zone["state"] = new
    if new == "running":
        zone["id"] = call.state["next_zone_id"]
        call.state["next_zone_id"] += 1
    elif old == "running":
        zone["id"] = None
    event(zone, old, new)


def by_uuid(call, text):
    for zone in call.state["zones"].values():
        if zone["uuid"] == text:
            return zone
    return None


def write_xml(zone):
    """The stub of the platform's own configuration file, which some callers look for."""
    path = Path("/etc/zones") / f"{zone['name']}.xml"
    path.parent.mkdir(parents=True, exist_ok=True)
    zonepath = zone["config"]["props"].get("zonepath", "")
    path.write_text(
        f'<?xml version="1.0"?>\n<zone name="{zone["name"]}" zonepath="{zonepath}"'
        f' brand="{zone["brand"]}"/>\n'
    )


def line(zone):
    zid = "-" if zone.get("id") is None else str(zone["id"])
    # As the tool does, a colon or a backslash in the path is escaped.
    zonepath = re.sub(r"([\\:])", r"\\\1", zone["config"]["props"].get("zonepath", ""))
    return f"{zid}:{zone['name']}:{zone['state']}:{zonepath}:{zone['uuid']}:{zone['brand']}:excl"


# zonecfg


def split_outside_quotes(text, separator):
    """Pieces of text between separators that stand outside double quotes; None when a quote
    is left open."""
    pieces, current, quoted = [], "", False
    for char in text:
        if char == '"':
            quoted = not quoted
        if char == separator and not quoted:
            pieces.append(current)
            current = ""
        else:
            current += char
    return None if quoted else [*pieces, current]


def unquoted(value):
    value = value.strip()
    return value[1:-1] if len(value) >= 2 and value[0] == value[-1] == '"' else value


def quoted(value):
    return f'"{value}"' if re.search(r'[\s;,()"=]', value) or not value else value


def assignment(text):
    key, _, value = text.partition("=")
    return key.strip(), unquoted(value)


def pairs_of(text):
    """The members of a complex value, "(name=boot, value="true")", as a dict."""
    inner = text.strip()
    if not (inner.startswith("(") and inner.endswith(")")):
        return None
    members = split_outside_quotes(inner[1:-1], ",")
    if members is None or not all("=" in m for m in members):
        return None
    return dict(assignment(m) for m in members)


def statements(script):
    """(line number, statement) for each statement: lines hold several, split at ";"."""
    for number, line in enumerate(script.splitlines(), 1):
        pieces = split_outside_quotes(line, ";")
        if pieces is None:
            yield number, None
            continue
        for piece in pieces:
            if piece.strip() and not piece.strip().startswith("#"):
                yield number, piece.strip()


def matching(resources, kind, selector):
    key, value = assignment(selector) if selector else ("", "")
    return [r for r in resources if r["type"] == kind and (not key or r["props"].get(key) == value)]


def apply_script(config, script):
    """Runs a zonecfg script against a configuration; gives the error text of a bad statement."""
    block = None
    for number, text in statements(script):
        if text is None:
            return f"On line {number}: syntax error"
        verb, _, rest = text.partition(" ")
        rest = rest.strip()
        kind, _, argument = rest.partition(" ")
        if verb == "create":
            config.clear()
            config.update({"props": {}, "resources": []})
        elif verb == "set":
            key, value = assignment(rest)
            (block["props"] if block is not None else config["props"])[key] = value
        elif verb == "add" and block is not None and kind in ("property", "value"):
            members = pairs_of(argument)
            if members is None:
                return f"On line {number}: syntax error"
            block.setdefault(kind, []).append(members)
        elif verb == "add":
            block = {"type": kind, "props": {}}
            config["resources"].append(block)
        elif verb == "select":
            found = matching(config["resources"], kind, argument)
            if not found:
                return f"On line {number}: No such {kind} resource with {argument}"
            block = found[0]
        elif verb == "end":
            block = None
        elif verb == "remove":
            words = [w for w in rest.split(" ", 2) if w != "-F"]
            kind, argument = words[0], " ".join(words[1:])
            if block is not None and kind in ("property", "value"):
                wanted = pairs_of(argument)
                block[kind] = [p for p in block.get(kind, []) if p != wanted]
            else:
                doomed = matching(config["resources"], kind, argument)
                config["resources"] = [r for r in config["resources"] if r not in doomed]
        elif verb in ("commit", "verify", "exit"):
            pass
        else:
            return f"On line {number}: {verb}: unknown command"
    return None


def export(config):
    lines = ["create -b"]
    lines += [f"set {k}={quoted(v)}" for k, v in config["props"].items()]
    for block in config["resources"]:
        lines.append(f"add {block['type']}")
        lines += [f"set {k}={quoted(v)}" for k, v in block["props"].items()]
        for kind in ("property", "value"):
            for members in block.get(kind, []):
                inner = ",".join(f"{k}={quoted(v)}" for k, v in members.items())
                lines.append(f"add {kind} ({inner})")
        lines.append("end")
    return "\n".join(lines) + "\n"


@form("zonecfg", "-z {name} -f -", "-u {uuid} -f -")
def zonecfg_script(call, m):
    zones = call.state["zones"]
    script = call.stdin.decode(errors="replace")
    if m.one("uuid"):
        zone = by_uuid(call, m.one("uuid"))
        if zone is None:
            return call.complain(f"{m.one('uuid')}: No such zone configured")
    else:
        name = m.one("name")
        zone = zones.get(name)
        if zone is None:
            if not re.search(r"^\s*create\b", script, re.M):
                return call.complain(f"{name}: No such zone configured")
            zone = {
                "name": name,
                "state": "configured",
                "id": None,
                "brand": "",
                "config": {"props": {}, "resources": []},
                "uuid": "",
            }
    config = json.loads(json.dumps(zone["config"]))
    if problem := apply_script(config, script):
        return call.complain(problem)
    fresh = zone["name"] not in zones
    zone["config"] = config
    zone["brand"] = config["props"].get("brand", zone["brand"] or "joyent")
    zone["uuid"] = (
        zone["uuid"]
        or config["props"].get("uuid")
        or (zone["name"] if _is_uuid(zone["name"]) else str(uuids.uuid4()))
    )
    zones[zone["name"]] = zone
    write_xml(zone)
    if fresh:
        event(zone, "", "configured")


def _is_uuid(text):
    try:
        return str(uuids.UUID(text)) == text
    except ValueError:
        return False


@form("zonecfg", "-u {uuid} export")
def zonecfg_export(call, m):
    zone = by_uuid(call, m.one("uuid"))
    if zone is None:
        return call.complain(f"{m.one('uuid')}: No such zone configured")
    call.write(export(zone["config"]))


@form("zonecfg", "-u {uuid} delete -F")
def zonecfg_delete(call, m):
    zone = by_uuid(call, m.one("uuid"))
    if zone is None:
        return call.complain(f"zonecfg: zone with uuid {m.one('uuid')} could not be found")
    if zone["state"] != "configured":
        return call.complain(
            f"Zone {zone['name']} is in the {zone['state']} state; it must be uninstalled first"
        )
    del call.state["zones"][zone["name"]]
    Path(f"/etc/zones/{zone['name']}.xml").unlink(missing_ok=True)
    event(zone, "configured", "")


# zoneadm


def unknown_zone(call, text):
    return call.complain(f"zoneadm: {text}: No such zone configured")


@form("zoneadm", "-z {name} list -p")
def zoneadm_list_one(call, m):
    zone = call.state["zones"].get(m.one("name"))
    if zone is None:
        return unknown_zone(call, m.one("name"))
    call.say(line(zone))


@form("zoneadm", "list -cp")
def zoneadm_list_all(call, m):
    call.say("0:global:running:/::ipkg:shared")
    for zone in call.state["zones"].values():
        call.say(line(zone))


@form("zoneadm", "-z {name} install -q {quota} [-t {image}] [-x nodataset]")
def zoneadm_install(call, m):
    zone = call.state["zones"].get(m.one("name"))
    if zone is None:
        return unknown_zone(call, m.one("name"))
    if zone["state"] != "configured":
        return call.complain(f"zoneadm: zone {zone['name']}: must be configured to be installed")
    zonepath = zone["config"]["props"].get("zonepath") or f"/zones/{zone['uuid']}"
    dataset = zonepath.lstrip("/")
    datasets = call.state["datasets"]
    image = m.one("image")
    if image:
        origin = f"zones/{image}@final"
        if origin not in datasets:
            return call.complain(f"zoneadm: image {image} not found: {origin} does not exist")
        code = zfs_tools.zfs_clone(call, Pattern("{snapshot} {dataset}").match([origin, dataset]))
        if code:
            return code
    elif dataset not in datasets:
        if code := zfs_tools.make_filesystem(call, dataset, {}):
            return code
    datasets[dataset]["props"]["quota"] = f"{m.one('quota')}g"
    if not m.has("-x") and f"{dataset}/data" not in datasets:
        zfs_tools.make_filesystem(call, f"{dataset}/data", {})
    root = Path(zonepath) / "root"
    root.mkdir(parents=True, exist_ok=True)
    set_state(call, zone, "installed")


@form("zoneadm", "-u {uuid} boot|halt|reboot")
def zoneadm_power(call, m):
    zone = by_uuid(call, m.one("uuid"))
    if zone is None:
        return unknown_zone(call, m.one("uuid"))
    verb = m.one("boot|halt|reboot")
    if verb == "boot":
        if zone["state"] == "configured":
            return call.complain(f"zoneadm: zone '{zone['name']}': must be installed before boot.")
        if zone["state"] == "running":
            return call.complain(f"zoneadm: zone '{zone['name']}': already running")
        set_state(call, zone, "running")
        zone["booted"] = True
        guest = call.state.get("guests", {}).get(zone["uuid"]) or founder_guest(call, zone)
        if guest:
            start_guest(zone, guest)
    elif verb == "halt":
        if zone["state"] == "configured":
            return call.complain(
                f"zoneadm: zone '{zone['name']}': is not in the installed or running state"
            )
        if zone["state"] != "running" and not zone.get("booted"):
            return call.complain(f"zoneadm: zone '{zone['name']}': has not been booted")
        if zone["state"] != "running":
            return call.complain(f"zoneadm: zone '{zone['name']}': not running")
        set_state(call, zone, "installed")
    else:
        if zone["state"] != "running":
            return call.complain(
                f"zoneadm: zone '{zone['name']}' is not in the running state; "
                "it must be booted first"
            )
        set_state(call, zone, "installed")
        set_state(call, zone, "running")


def alias_of(zone):
    """The alias attribute, which the zone engine writes in base64, as its readers decode it."""
    for block in zone["config"]["resources"]:
        if block["type"] == "attr" and block["props"].get("name") == "alias":
            value = block["props"].get("value", "")
            try:
                return base64.b64decode(value, validate=True).decode()
            except ValueError:
                return value
    return None


def founder_guest(call, zone):
    """A founder zone of genesis, when the test asked for them: the FoundationDB zone gets a
    database that fdbcli creates once, the corveld zone passes its API on to its own address, and
    either zone shows its own files to `cat` and `grep`."""
    plan = call.state.get("founders", {}).get(alias_of(zone))
    if plan is None:
        return None
    if plan["kind"] == "fdb":
        call.state.setdefault("fdb", {})[zone["uuid"]] = {"created": 0}
    call.state["zlogin"].setdefault(zone["uuid"], []).extend(
        {"argv": [program], "prefix": True, "root": f"/zones/{zone['uuid']}/root"}
        for program in ("cat", "grep")
    )
    if plan["kind"] == "corveld":
        # corveld serves its API at its own address as well as on its socket.
        address = next((nic["ip"] for nic in nics_of(zone) if nic.get("ip")), None)
        plan = {**plan, "api": address and f"{address}:8080"}
    return {"outcome": "provisioned", **plan}


def start_guest(zone, guest):
    """The guest's first-boot provisioning, as the test chose it, in a process of its own."""
    zonepath = zone["config"]["props"].get("zonepath") or f"/zones/{zone['uuid']}"
    subprocess.Popen(
        [
            sys.executable,
            "-S",
            str(Path(__file__).with_name("guest.py")),
            zonepath,
            json.dumps(guest),
        ],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        start_new_session=True,
    )


@form("zoneadm", "-u {uuid} uninstall -F")
def zoneadm_uninstall(call, m):
    zone = by_uuid(call, m.one("uuid"))
    if zone is None:
        return unknown_zone(call, m.one("uuid"))
    if zone["state"] == "configured":
        return call.complain(
            f"zoneadm: zone '{zone['name']}': is in the configured state; it is not installed"
        )
    if zone["state"] == "running":
        return call.complain(f"zoneadm: zone '{zone['name']}': is running; it must be halted first")
    zonepath = zone["config"]["props"].get("zonepath") or f"/zones/{zone['uuid']}"
    dataset = zonepath.lstrip("/")
    if dataset in call.state["datasets"]:
        for victim in zfs_tools.below(call.state["datasets"], dataset):
            zfs_tools.remove(call.state, victim)
    set_state(call, zone, "configured")


# zlogin


@form("zlogin", "{uuid} shutdown -y -i 5 -g 0")
def zlogin_shutdown(call, m):
    zone = by_uuid(call, m.one("uuid")) or call.state["zones"].get(m.one("uuid"))
    if zone is None:
        return call.complain(f"zlogin: zone '{m.one('uuid')}' unknown")
    if zone["state"] != "running":
        return call.complain(
            f"zlogin: login allowed only to running zones ({zone['name']} is '{zone['state']}')."
        )
    set_state(call, zone, "installed")


def run_in_zone(call, root, command):
    """A real program in a zone whose root is the folder `root`. The zone's shell splits the words,
    an absolute path among the arguments leads into the root, and the root is taken out of what
    the program prints, so that the zone sees its own paths."""
    words = shlex.split(" ".join(command))
    argv = [words[0], *(root + word if word.startswith("/") else word for word in words[1:])]
    ran = subprocess.run(argv, input=call.stdin, capture_output=True)
    call.write(ran.stdout.replace(root.encode(), b""))
    call.err.append(ran.stderr.replace(root.encode(), b""))
    return ran.returncode


def not_running(call, name):
    """zlogin reaches only a running zone: one installed and not booted (or halted) refuses it.
    The zones that the stand-in control plane places here stay configured, and answer as the
    test scripts them; a command that no script answers in a zone that is not running is
    refused as zlogin refuses it."""
    zone = call.state["zones"].get(name)
    if zone is None or zone["state"] != "installed" or os.environ.get("CORVEL_FAKE_NODE"):
        return None
    return call.complain(
        f"zlogin: login allowed only to running zones ({name} is '{zone['state']}').")


@form("zlogin", "{zone} {command...}")
def zlogin_script(call, m):
    """An in-zone command answers from the script that the test registered for the zone, or runs
    for real on the zone's root. A zone of a compute node answers only through its node's ssh."""
    command = m.all("command")
    node = os.environ.get("CORVEL_FAKE_NODE")
    if stopped := not_running(call, m.one("zone")):
        return stopped
    for entry in call.state["zlogin"].get(m.one("zone"), []):
        wanted = entry["argv"]
        if entry.get("node") != node:
            continue
        if command == wanted or (entry.get("prefix") and command[: len(wanted)] == wanted):
            if entry.get("root"):
                return run_in_zone(call, entry["root"], command)
            if entry.get("echo") == "argv":
                call.write("".join(f"<{word}>" for word in [m.one("zone"), *command]))
            elif entry.get("echo") == "stdin":
                call.write(call.stdin.decode(errors="replace"))
            call.write(entry.get("stdout", ""))
            if entry.get("stderr"):
                call.err.append(entry["stderr"])
            return entry.get("code", 0)
    zone = call.state["zones"].get(m.one("zone"))
    if zone is not None and zone["state"] != "running" and not node:
        return call.complain(
            f"zlogin: login allowed only to running zones ({m.one('zone')} is '{zone['state']}').")
    call.refused = True
    return call.complain(
        f"corvel-fake: refusing unknown argv: zlogin {' '.join([m.one('zone'), *command])}", 97
    )


FDBCLI = ("{zone} /opt/fdb/bin/fdbcli -C /etc/fdb/fdb.cluster --timeout {timeout} "
          "--exec {command...}")


@form("zlogin", FDBCLI)
def zlogin_fdbcli(call, m):
    """fdbcli in a founder FoundationDB zone, where `configure new` creates the database once, or
    in a zone that joined it."""
    database = call.state.get("fdb", {}).get(m.one("zone"))
    if stopped := not_running(call, m.one("zone")):
        return stopped
    if database is None:
        return zlogin_script(call, Pattern("{zone} {command...}").match(call.argv))
    command = " ".join(shlex.split(" ".join(m.all("command"))))
    if command == "status minimal":
        up = database["created"] or database.get("joined")
        call.say("The database is available." if up else
                 "The database is unavailable; type `status' for more information.")
    elif command.startswith("configure new"):
        if database["created"]:
            call.say("ERROR: Database already exists! To change configuration, don't say `new'")
            return 1
        database["created"] += 1
        call.say("Database created")
    elif command.startswith("getrangekeys identity/"):
        call.say("\nRange limited to 1 keys")
    else:
        return call.complain(f"ERROR: Unknown command `{command}'")
    return 0


@form("zoneevent", "-i {ident}", unlocked=True)
def zoneevent(call, m):
    """Every change of a zone's state from now on, a JSON line each, until killed."""
    path = FAKE_DIR / EVENTS
    path.touch()
    with open(path, "rb") as stream:
        stream.seek(0, os.SEEK_END)
        while True:
            line = stream.readline()
            if line:
                sys.stdout.buffer.write(line)
                sys.stdout.flush()
            else:
                time.sleep(0.02)


@form("binstall", "-r -R {zonepath} -z {name}")
@form("minstall", "-r -R {zonepath} -z {name}")
def brand_reprovision(call, m):
    zone = call.state["zones"].get(m.one("name"))
    if zone is None:
        return call.complain(f"{m.one('name')}: No such zone configured")
    (Path(m.one("zonepath")) / "root").mkdir(parents=True, exist_ok=True)
    zone["reprovisioned"] = zone.get("reprovisioned", 0) + 1


# images


@form("pelvo", "list -H -o uuid")
def pelvo_list(call, m):
    for image in sorted(call.state["images"]):
        call.say(image)


@form("pelvo", "install -m {manifest} -f {file}")
def pelvo_install(call, m):
    """An image's file is a gzipped tar of its root; installing makes zones/UUID and its @final."""
    try:
        manifest = json.loads(Path(m.one("manifest")).read_text())
        image = manifest["uuid"]
    except (OSError, ValueError, KeyError) as problem:
        return call.complain(f"pelvo install: bad manifest {m.one('manifest')}: {problem}")
    if image in call.state["images"]:
        return call.complain(f"pelvo install: image {image} is already installed")
    dataset = f"zones/{image}"
    if code := zfs_tools.make_filesystem(call, dataset, {}):
        return code
    unpacked = subprocess.run(
        ["/usr/bin/tar", "-C", f"/{dataset}", "-xzf", m.one("file")], capture_output=True, text=True
    )
    if unpacked.returncode:
        zfs_tools.remove(call.state, dataset)
        return call.complain(f"pelvo install: {unpacked.stderr.strip()}")
    zfs_tools.zfs_snapshot(call, Pattern("{snapshot}").match([f"{dataset}@final"]))
    call.state["images"][image] = {"manifest": manifest}


@form("pelvo", "delete {uuid}")
def pelvo_delete(call, m):
    image = m.one("uuid")
    if image not in call.state["images"]:
        return call.complain(f"pelvo delete: image {image} is not installed")
    dataset = f"zones/{image}"
    if any(d.get("origin", "").startswith(dataset + "@") for d in call.state["datasets"].values()):
        return call.complain(f"pelvo delete: image {image} has dependent clones")
    for victim in zfs_tools.below(call.state["datasets"], dataset):
        zfs_tools.remove(call.state, victim)
    del call.state["images"][image]


# quarn


def vm_records(call):
    records = {}
    for zone in call.state["zones"].values():
        records[zone["uuid"]] = {
            "uuid": zone["uuid"],
            "alias": zone["name"],
            "brand": zone["brand"],
            "state": zone["state"],
            "zonepath": zone["config"]["props"].get("zonepath", ""),
        }
    for key, extra in call.state["quarn"].items():
        records.setdefault(key, {"uuid": key}).update(extra)
    return list(records.values())


@form("quarn", "lookup -j [-o {fields}]")
def quarn_lookup(call, m):
    records = vm_records(call)
    if m.one("fields"):
        wanted = m.one("fields").split(",")
        records = [{k: r[k] for k in wanted if k in r} for r in records]
    call.say(json.dumps(records, indent=2))


def nics_of(zone):
    """The zone's net blocks as quarn describes its NICs."""
    nics = []
    for block in zone["config"]["resources"]:
        if block["type"] != "net":
            continue
        nic = {"interface": block["props"].get("physical", "")}
        if "global-nic" in block["props"]:
            nic["nic_tag"] = block["props"]["global-nic"]
        for pair in block.get("property", []):
            if pair.get("name") in ("ip", "netmask", "gateway"):
                nic[pair["name"]] = pair["value"]
        nics.append(nic)
    return nics


def field(record, path):
    value = record
    for step in path.split("."):
        if isinstance(value, list) and step.isdigit() and int(step) < len(value):
            value = value[int(step)]
        elif isinstance(value, dict) and step in value:
            value = value[step]
        else:
            return "-"
    return str(value)


@form("quarn", "list -H -o {fields}")
def quarn_list(call, m):
    for zone in sorted(call.state["zones"].values(), key=lambda z: z["uuid"]):
        record = {"uuid": zone["uuid"], "state": zone["state"], "nics": nics_of(zone)}
        call.say("\t".join(field(record, path) for path in m.one("fields").split(",")))


@form("quarn", "lookup -1 {filter}")
def quarn_lookup_one(call, m):
    """The one VM whose field equals the value ("alias=corvel-corveld1"), by its UUID."""
    key, _, value = m.one("filter").partition("=")
    found = [r for r in vm_records(call) if str(r.get(key)) == value]
    if len(found) != 1:
        return call.complain(f"Requested unique lookup but found {len(found)} results.")
    call.say(found[0]["uuid"])


@form("quarn", "get {uuid}")
def quarn_get(call, m):
    key = m.one("uuid")
    zone = by_uuid(call, key)
    extra = call.state["quarn"].get(key)
    if zone is None and extra is None:
        return call.complain(f"Unable to get VM {key}: No such zone")
    record = {"uuid": key}
    if zone is not None:
        record.update({"uuid": zone["uuid"], "state": zone["state"], "nics": nics_of(zone)})
    record.update(extra or {})
    call.say(json.dumps(record, indent=2))


@form("quarn", "update {uuid}")
def quarn_update(call, m):
    key = m.one("uuid")
    if not any(r["uuid"] == key for r in vm_records(call)):
        return call.complain(f"Unable to update VM {key}: No such zone")
    try:
        update = json.loads(call.stdin)
    except ValueError as problem:
        return call.complain(f"Unable to update VM {key}: invalid JSON: {problem}")
    record = call.state["quarn"].setdefault(key, {})
    for name, values in update.items():
        if name.startswith("set_"):
            record.setdefault(name[4:], {}).update(values)
        else:
            record[name] = values
