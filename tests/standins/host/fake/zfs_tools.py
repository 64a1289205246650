"""zfs and zpool. A filesystem is a directory at its mountpoint, a volume a sparse file under
/dev/zvol, a snapshot a copy kept in the fake's folder, a clone a copy of its snapshot."""

import os
import re
import shutil
import time
from pathlib import Path

from registry import form, tool
from state import FAKE_DIR

tool("zfs", "/usr/sbin/zfs")
tool("zpool", "/usr/sbin/zpool")

UNITS = {"": 1, "B": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}
POOL_SIZE = 1 << 40


def size_of(text):
    text = text.upper().rstrip("B") if text[-1:].upper() == "B" and len(text) > 1 else text.upper()
    number, unit = (text[:-1], text[-1]) if text[-1:].isalpha() else (text, "")
    return int(float(number) * UNITS[unit])


def mountpoint(ds, name):
    return ds["props"].get("mountpoint") or "/" + name


def kept(name):
    return FAKE_DIR / "snapshots" / name.replace("/", "%")


def volume_files(name):
    return [Path("/dev/zvol/rdsk") / name, Path("/dev/zvol/dsk") / name]


def missing(call, name, verb="open"):
    return call.complain(f"cannot {verb} '{name}': dataset does not exist")


def below(datasets, name):
    """The dataset, its descendants and its snapshots, deepest first."""
    found = [
        n for n in datasets if n == name or n.startswith(name + "/") or n.startswith(name + "@")
    ]
    return sorted(found, key=lambda n: (-n.count("/"), n.count("@") == 0))


def make_filesystem(call, name, props):
    datasets = call.state["datasets"]
    if name in datasets:
        return call.complain(f"cannot create '{name}': dataset already exists")
    parent = name.rpartition("/")[0]
    if not parent:
        return call.complain(f"cannot create '{name}': missing dataset name")
    if parent not in datasets:
        return call.complain(f"cannot create '{name}': parent does not exist")
    datasets[name] = {
        "type": "filesystem",
        "props": props,
        "mounted": True,
        "created": int(time.time()),
    }
    where = mountpoint(datasets[name], name)
    if where not in ("none", "legacy"):
        os.makedirs(where, exist_ok=True)
    return 0


def pairs(values):
    return dict(value.split("=", 1) for value in values)


@form("zfs", "create [-o {prop}]... {dataset}")
def zfs_create(call, m):
    return make_filesystem(call, m.one("dataset"), pairs(m.all("prop")))


@form(
    "zfs",
    "create -V {size} -b {block} [-o {prop}]... {dataset}",
    "create [-o {prop}]... -V {size} {dataset}",
)
def zfs_create_volume(call, m):
    name = m.one("dataset")
    datasets = call.state["datasets"]
    if name in datasets:
        return call.complain(f"cannot create '{name}': dataset already exists")
    if name.rpartition("/")[0] not in datasets:
        return call.complain(f"cannot create '{name}': parent does not exist")
    size = size_of(m.one("size"))
    props = {"volsize": str(size), "refreservation": str(size), **pairs(m.all("prop"))}
    if m.one("block"):
        props["volblocksize"] = str(size_of(m.one("block")))
    datasets[name] = {"type": "volume", "props": props, "created": int(time.time())}
    raw, block = volume_files(name)
    for path in (raw, block):
        path.parent.mkdir(parents=True, exist_ok=True)
    with open(raw, "wb") as file:
        file.truncate(size)
    if block.exists():
        block.unlink()
    os.link(raw, block)


@form("zfs", "get -Ho value name {snapshot}")
def zfs_get_name(call, m):
    name = m.one("snapshot")
    if name not in call.state["datasets"]:
        return missing(call, name)
    call.say(name)


@form("zfs", "snapshot {snapshot}")
def zfs_snapshot(call, m):
    name = m.one("snapshot")
    source = name.partition("@")[0]
    if "@" not in name or source not in call.state["datasets"]:
        return missing(call, source)
    if name in call.state["datasets"]:
        return call.complain(f"cannot create snapshot '{name}': dataset already exists")
    take_snapshot(call.state, name)


@form("zfs", "snapshot -r {snapshot}")
def zfs_snapshot_recursive(call, m):
    """The dataset and every one below it at once; none is taken when one of them has it."""
    name = m.one("snapshot")
    source, _, tag = name.partition("@")
    datasets = call.state["datasets"]
    if not tag or source not in datasets:
        return missing(call, source)
    datasets_below = selected(call.state, source, True, "filesystem,volume")
    names = [f"{dataset}@{tag}" for dataset in datasets_below]
    for taken in names:
        if taken in datasets:
            return call.complain(f"cannot create snapshot '{taken}': dataset already exists")
    for taken in names:
        take_snapshot(call.state, taken)


def take_snapshot(st, name):
    source = name.partition("@")[0]
    datasets = st["datasets"]
    ds = datasets[source]
    target = kept(name)
    target.parent.mkdir(parents=True, exist_ok=True)
    if ds["type"] == "volume":
        shutil.copyfile(volume_files(source)[0], target)
    else:
        shutil.copytree(mountpoint(ds, source), target, symlinks=True)
    datasets[name] = {"type": "snapshot", "props": {}, "clones": [], "created": int(time.time())}


@form("zfs", "clone -F [-o {prop}]... {snapshot} {dataset}")
def zfs_clone(call, m):
    snapshot, name = m.one("snapshot"), m.one("dataset")
    datasets = call.state["datasets"]
    if snapshot not in datasets:
        return missing(call, snapshot)
    if name in datasets:
        return call.complain(f"cannot create '{name}': dataset already exists")
    origin = datasets[datasets_source(snapshot)]
    props = pairs(m.all("prop"))
    if origin["type"] == "volume":
        datasets[name] = {"type": "volume", "props": {**origin["props"], **props}}
        raw, block = volume_files(name)
        raw.parent.mkdir(parents=True, exist_ok=True)
        block.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(kept(snapshot), raw)
        os.link(raw, block)
    else:
        datasets[name] = {"type": "filesystem", "props": props, "mounted": True}
        where = mountpoint(datasets[name], name)
        if os.path.exists(where):
            shutil.rmtree(where)
        shutil.copytree(kept(snapshot), where, symlinks=True)
    datasets[name]["origin"] = snapshot
    datasets[name]["created"] = int(time.time())
    datasets[snapshot]["clones"].append(name)


def datasets_source(snapshot):
    return snapshot.partition("@")[0]


@form("zfs", "set [{prop}]... {dataset}")
def zfs_set(call, m):
    name = m.one("dataset")
    if name not in call.state["datasets"]:
        return missing(call, name)
    if not m.all("prop"):
        return call.complain("missing property=value argument(s)")
    for value in m.all("prop"):
        if "=" not in value:
            return call.complain(f"invalid property '{value}'")
    call.state["datasets"][name]["props"].update(pairs(m.all("prop")))


@form("zfs", "list -H -t snapshot -d 1 -o name,clones {dataset}")
def zfs_snapshot_clones(call, m):
    name = m.one("dataset")
    datasets = call.state["datasets"]
    if name not in datasets:
        return missing(call, name)
    for snapshot, ds in sorted(datasets.items()):
        if snapshot.partition("@")[0] == name and ds["type"] == "snapshot":
            call.say(f"{snapshot}\t{','.join(ds['clones']) or '-'}")


SIZES = ("used", "quota", "refquota", "reservation", "refreservation", "volsize")


def exact(prop, value):
    """A size as the listings print it with -p: bytes, whatever unit it was set in."""
    sized = prop in SIZES and re.fullmatch(r"\d+(\.\d+)?[BKMGT]?", value, re.I)
    return str(size_of(value.upper())) if sized else value


def value_of(st, name, prop):
    ds = st["datasets"][name]
    props = {key: exact(key, value) for key, value in ds["props"].items()}
    pool = st["pools"].get(name.split("/")[0].split("@")[0], {})
    used = int(props.get("used", ds.get("used", props.get("volsize", 0))))
    computed = {
        "name": name,
        "type": ds["type"],
        "used": str(used),
        "avail": str(pool.get("size", POOL_SIZE) - pool.get("allocated", 0)),
        "refer": str(used),
        "mountpoint": "-" if ds["type"] != "filesystem" else mountpoint(ds, name),
        "origin": ds.get("origin") or "-",
        "creation": str(ds.get("created", 0)),
        "quota": "0",
        "reservation": "0",
        "refreservation": "0" if ds["type"] == "volume" else "none",
        "compression": "off",
    }
    computed["available"] = computed["avail"]
    computed["referenced"] = computed["refer"]
    return props.get(prop, computed.get(prop, "-"))


def selected(st, name, recursive, kind=None):
    names = [name] if name in st["datasets"] else []
    if recursive:
        names = [n for n in sorted(st["datasets"]) if n == name or n.startswith(name + "/")]
    return [n for n in names if kind is None or st["datasets"][n]["type"] in kind.split(",")]


@form("zfs", "list -Hrpt volume -o name,volsize {dataset}")
def zfs_list_volumes(call, m):
    name = m.one("dataset")
    if name not in call.state["datasets"]:
        return missing(call, name)
    for volume in selected(call.state, name, True, "volume"):
        call.say(f"{volume}\t{value_of(call.state, volume, 'volsize')}")


@form("zfs", "list -Hpr -t volume -o refreservation {dataset}")
def zfs_sum_refreservation(call, m):
    name = m.one("dataset")
    if name not in call.state["datasets"]:
        return missing(call, name)
    for volume in selected(call.state, name, True, "volume"):
        call.say(value_of(call.state, volume, "refreservation"))


@form("zfs", "get -Hp -o property,value {props} {dataset}")
def zfs_get_props(call, m):
    name = m.one("dataset")
    if name not in call.state["datasets"]:
        return missing(call, name)
    for prop in m.one("props").split(","):
        call.say(f"{prop}\t{value_of(call.state, name, prop)}")


@form("zfs", "get -Hpr -t volume -o name,property,value {props} {dataset}")
def zfs_get_volumes(call, m):
    name = m.one("dataset")
    if name not in call.state["datasets"]:
        return missing(call, name)
    for volume in selected(call.state, name, True, "volume"):
        for prop in m.one("props").split(","):
            call.say(f"{volume}\t{prop}\t{value_of(call.state, volume, prop)}")


@form("zfs", "destroy -rf {dataset}")
def zfs_destroy(call, m):
    name = m.one("dataset")
    datasets = call.state["datasets"]
    if name not in datasets:
        return missing(call, name)
    for victim in below(datasets, name):
        if datasets[victim].get("busy"):
            return busy(call, datasets[victim], victim)
    for victim in below(datasets, name):
        remove(call.state, victim)


def busy(call, ds, name):
    """A dataset that a test marked busy, as one that a process holds open."""
    return call.complain(f"cannot unmount '{mountpoint(ds, name)}': mountpoint or dataset is busy")


def remove(st, name):
    ds = st["datasets"].pop(name)
    if ds["type"] == "snapshot":
        shutil.rmtree(kept(name), ignore_errors=True)
        if kept(name).exists():
            kept(name).unlink()
    elif ds["type"] == "volume":
        for path in volume_files(name):
            path.unlink(missing_ok=True)
    else:
        where = mountpoint(ds, name)
        if where not in ("none", "legacy"):
            shutil.rmtree(where, ignore_errors=True)
    if ds.get("origin") in st["datasets"]:
        st["datasets"][ds["origin"]]["clones"].remove(name)


@form("zfs", "destroy -d {snapshot}")
def zfs_destroy_deferred(call, m):
    name = m.one("snapshot")
    datasets = call.state["datasets"]
    if name not in datasets or datasets[name]["type"] != "snapshot":
        return call.complain("could not find any snapshots to destroy; check snapshot names.")
    if datasets[name]["clones"]:
        datasets[name]["props"]["defer_destroy"] = "on"
    else:
        remove(call.state, name)


@form("zfs", "promote {dataset}")
def zfs_promote(call, m):
    name = m.one("dataset")
    datasets = call.state["datasets"]
    if name not in datasets:
        return missing(call, name)
    origin = datasets[name].get("origin")
    if not origin:
        return call.complain(f"cannot promote '{name}': not a cloned filesystem")
    parent, _, snap = origin.partition("@")
    moved = f"{name}@{snap}"
    datasets[moved] = datasets.pop(origin)
    os.replace(kept(origin), kept(moved))
    datasets[moved]["clones"] = [c for c in datasets[moved]["clones"] if c != name] + [parent]
    datasets[name].pop("origin")
    datasets[parent]["origin"] = moved
    for clone in datasets[moved]["clones"]:
        datasets[clone]["origin"] = moved


@form("zfs", "rename -f {from} {to}")
def zfs_rename(call, m):
    old, new = m.one("from"), m.one("to")
    datasets = call.state["datasets"]
    if old not in datasets:
        return missing(call, old, "rename")
    if new in datasets:
        return call.complain(f"cannot rename to '{new}': dataset already exists")
    for name in sorted(below(datasets, old), key=len):
        renamed = new + name[len(old) :]
        ds = datasets.pop(name)
        if ds["type"] == "filesystem" and "mountpoint" not in ds["props"]:
            if os.path.exists("/" + name):
                os.makedirs(os.path.dirname("/" + renamed), exist_ok=True)
                os.replace("/" + name, "/" + renamed)
        elif ds["type"] == "snapshot":
            os.replace(kept(name), kept(renamed))
        elif ds["type"] == "volume":
            for old_path, new_path in zip(volume_files(name), volume_files(renamed)):
                new_path.parent.mkdir(parents=True, exist_ok=True)
                os.replace(old_path, new_path)
        datasets[renamed] = ds
    for ds in datasets.values():
        if ds.get("origin", "").startswith(old + "@"):
            ds["origin"] = new + ds["origin"][len(old) :]
        if "clones" in ds:
            ds["clones"] = [
                new + c[len(old) :] if c == old or c.startswith(old + "/") else c
                for c in ds["clones"]
            ]


@form("zfs", "umount {dataset}")
def zfs_umount(call, m):
    name = m.one("dataset")
    if name.startswith("/"):
        # A mountpoint names the dataset mounted there.
        mounted = [d for d, ds in call.state["datasets"].items() if mountpoint(ds, d) == name]
        if not mounted:
            return call.complain(f"cannot unmount '{name}': not a mountpoint")
        name = mounted[0]
    ds = call.state["datasets"].get(name)
    if ds is None:
        return missing(call, name, "unmount")
    if ds.get("busy"):
        return busy(call, ds, name)
    if ds["type"] == "filesystem" and mountpoint(ds, name) in ("none", "legacy"):
        return call.complain(f"cannot unmount '{name}': not a mountpoint")
    if not ds.get("mounted"):
        return call.complain(f"cannot unmount '{name}': not currently mounted")
    ds["mounted"] = False


@form("zfs", "mount {dataset}")
def zfs_mount(call, m):
    name = m.one("dataset")
    ds = call.state["datasets"].get(name)
    if ds is None:
        return missing(call, name, "mount")
    if ds.get("mounted"):
        return call.complain(f"cannot mount '{name}': filesystem already mounted")
    ds["mounted"] = True


@form("zfs", "list -H -o name {dataset}")
def zfs_list_name(call, m):
    name = m.one("dataset")
    if name not in call.state["datasets"]:
        return missing(call, name)
    call.say(name)


@form("zfs", "list -H -o name -r {dataset}")
def zfs_list_names_below(call, m):
    """The dataset and its descendants, without their snapshots."""
    name = m.one("dataset")
    if name not in call.state["datasets"]:
        return missing(call, name)
    for dataset in selected(call.state, name, True, "filesystem,volume"):
        call.say(dataset)


@form("zfs", "list -H -t snapshot {snapshot}")
def zfs_list_snapshot(call, m):
    name = m.one("snapshot")
    ds = call.state["datasets"].get(name)
    if ds is None or ds["type"] != "snapshot":
        return missing(call, name)
    used, refer = (value_of(call.state, name, prop) for prop in ("used", "refer"))
    call.say(f"{name}\t{used}\t-\t{refer}\t-")


@form(
    "zfs",
    "list -H -p -o name,used,avail,refer,type,mountpoint -t {kind} [-r] [{dataset}]",
)
def zfs_list_usage(call, m):
    name = m.one("dataset")
    st = call.state
    if name is not None and name not in st["datasets"]:
        return missing(call, name)
    names = (
        selected(st, name, m.has("-r"), m.one("kind"))
        if name
        else [
            n
            for n in sorted(st["datasets"])
            if st["datasets"][n]["type"] in m.one("kind").split(",")
        ]
    )
    columns = ("name", "used", "avail", "refer", "type", "mountpoint")
    for dataset in names:
        call.say("\t".join(value_of(st, dataset, c) for c in columns))


@form(
    "zfs",
    "get -Hp -o name,property,value -t {kind} {props} [{dataset}]",
    "get -Hp -o name,property,value {props} [{dataset}]",
)
def zfs_get_many(call, m):
    name = m.one("dataset")
    st = call.state
    if name is not None and name not in st["datasets"]:
        return missing(call, name)
    kind = m.one("kind")
    names = [name] if name else [n for n in sorted(st["datasets"])]
    names = [n for n in names if kind is None or st["datasets"][n]["type"] in kind.split(",")]
    for dataset in names:
        props = m.one("props").split(",")
        if props == ["all"]:
            props = [
                "type",
                "creation",
                "used",
                "available",
                "referenced",
                "mountpoint",
                "origin",
                "quota",
                "reservation",
                "compression",
                *sorted(st["datasets"][dataset]["props"]),
            ]
        for prop in props:
            call.say(f"{dataset}\t{prop}\t{value_of(st, dataset, prop)}")


# zpool


def no_pool(call, name):
    return call.complain(f"cannot open '{name}': no such pool")


@form("zpool", "list -H -o name [{pool}]")
def zpool_list_names(call, m):
    pools = call.state["pools"]
    name = m.one("pool")
    if name is not None and name not in pools:
        return no_pool(call, name)
    for pool in [name] if name else sorted(pools):
        call.say(pool)


def pool_value(pool, name, prop):
    free = pool.get("size", POOL_SIZE) - pool.get("allocated", 0)
    values = {
        "name": name,
        "size": str(pool.get("size", POOL_SIZE)),
        "allocated": str(pool.get("allocated", 0)),
        "alloc": str(pool.get("allocated", 0)),
        "free": str(free),
        "cap": str(pool.get("allocated", 0) * 100 // pool.get("size", POOL_SIZE)),
        "capacity": str(pool.get("allocated", 0) * 100 // pool.get("size", POOL_SIZE)),
        "health": pool.get("health", "ONLINE"),
        "altroot": "-",
        "bootfs": "-",
        "bootsize": "256M" if pool.get("boot") else "-",
        "guid": str(pool.get("guid", 1)),
    }
    return pool["props"].get(prop, values.get(prop, "-"))


@form("zpool", "list -H -o {prop} {pool}")
def zpool_list_prop(call, m):
    name = m.one("pool")
    pool = call.state["pools"].get(name)
    if pool is None:
        return no_pool(call, name)
    call.say("\t".join(pool_value(pool, name, p) for p in m.one("prop").split(",")))


@form("zpool", "list -H -p -o name,size,allocated,free,cap,health,altroot")
def zpool_list_all(call, m):
    for name, pool in sorted(call.state["pools"].items()):
        columns = ("name", "size", "allocated", "free", "cap", "health", "altroot")
        call.say("\t".join(pool_value(pool, name, c) for c in columns))


@form("zpool", "create -f [-B] [-O {prop}]... {pool} {vdev...} [spare {spare...}]")
def zpool_create(call, m):
    name = m.one("pool")
    if name in call.state["pools"]:
        return call.complain(f"cannot create '{name}': pool already exists")
    disks = call.state["disks"]
    for device in m.all("vdev") + m.all("spare"):
        if (
            device not in ("mirror", "raidz", "raidz1", "raidz2", "raidz3")
            and disks
            and device not in disks
        ):
            return call.complain(f"cannot open '{device}': no such device in /dev/dsk")
    call.state["pools"][name] = {
        "vdevs": m.all("vdev"),
        "spares": m.all("spare"),
        "props": {},
        "boot": m.has("-B"),
        "size": POOL_SIZE,
        "allocated": 0,
    }
    props = pairs(m.all("prop"))
    call.state["datasets"][name] = {"type": "filesystem", "props": props, "mounted": True}
    os.makedirs(mountpoint(call.state["datasets"][name], name), exist_ok=True)


@form("zpool", "import")
def zpool_import(call, m):
    """The state's `exported` pools, which a disk holds and nothing has imported."""
    exported = call.state.get("exported", {})
    if not exported:
        return 1
    for index, (name, pool) in enumerate(sorted(exported.items())):
        if index:
            call.say("")
        call.say(f"   pool: {name}")
        call.say(f"     id: {pool.get('id', 1)}")
        call.say("  state: ONLINE")
        call.say(" action: The pool can be imported using its name or numeric identifier.")
        call.say(" config:")
        call.say("")
        call.say(f"\t{name:<11} ONLINE")
        for device in pool["vdevs"]:
            call.say(f"\t  {device}  ONLINE")


@form("zpool", "add -f {pool} {vdev...}")
def zpool_add(call, m):
    pool = call.state["pools"].get(m.one("pool"))
    if pool is None:
        return no_pool(call, m.one("pool"))
    pool["vdevs"].extend(m.all("vdev"))


@form("zpool", "set {prop} {pool}")
def zpool_set(call, m):
    pool = call.state["pools"].get(m.one("pool"))
    if pool is None:
        return no_pool(call, m.one("pool"))
    if "=" not in m.one("prop"):
        return call.complain("missing value in property=value argument")
    pool["props"].update(pairs([m.one("prop")]))


@form("zpool", "get -H -o value bootfs {pool}")
def zpool_bootfs(call, m):
    pool = call.state["pools"].get(m.one("pool"))
    if pool is None:
        return no_pool(call, m.one("pool"))
    call.say(pool["props"].get("bootfs", "-"))


GROUPS = ("mirror", "raidz", "raidz1", "raidz2", "raidz3")


def status_of(call, name, pool):
    call.say(f"  pool: {name}")
    call.say(f" state: {pool.get('health', 'ONLINE')}")
    call.say("  scan: none requested")
    call.say("config:")
    call.say("")
    call.say("\tNAME        STATE     READ WRITE CKSUM")
    call.say(f"\t{name:<11} ONLINE       0     0     0")
    counters = {}
    for device in pool["vdevs"]:
        if device in GROUPS:
            number = counters.setdefault(device, 0)
            counters[device] += 1
            call.say(f"\t  {device}-{number:<4} ONLINE       0     0     0")
        else:
            indent = "    " if any(d in GROUPS for d in pool["vdevs"]) else "  "
            call.say(f"\t{indent}{device}  ONLINE       0     0     0")
    if pool["spares"]:
        call.say("\tspares")
        for device in pool["spares"]:
            call.say(f"\t  {device}    AVAIL")
    call.say("")
    call.say("errors: No known data errors")


@form("zpool", "status {pool}")
def zpool_status(call, m):
    name = m.one("pool")
    pool = call.state["pools"].get(name)
    if pool is None:
        return no_pool(call, name)
    status_of(call, name, pool)


@form("zpool", "status -v")
def zpool_status_all(call, m):
    if not call.state["pools"]:
        call.say("no pools available")
    for index, (name, pool) in enumerate(sorted(call.state["pools"].items())):
        if index:
            call.say("")
        status_of(call, name, pool)


@form("zpool", "iostat -Hp -v {pool}", "iostat -Hp -l {pool}")
def zpool_iostat(call, m):
    name = m.one("pool")
    pool = call.state["pools"].get(name)
    if pool is None:
        return no_pool(call, name)
    latency = m.has("-l")
    figures = pool.get("iostat", {})
    rows = [name] + [d for d in pool["vdevs"] if d not in GROUPS]
    for row in rows:
        alloc = pool.get("allocated", 0) if row == name else 0
        free = pool.get("size", POOL_SIZE) - alloc if row == name else 0
        counts = [figures.get(k, 0) for k in ("read_ops", "write_ops", "read_bytes", "write_bytes")]
        fields = [row, str(alloc), str(free), *map(str, counts)]
        if latency:
            fields += [
                str(figures.get(k, 0))
                for k in (
                    "total_wait_read",
                    "total_wait_write",
                    "disk_wait_read",
                    "disk_wait_write",
                )
            ]
        call.say("\t".join(fields))
