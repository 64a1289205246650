"""The records that a stand-in holds, and how they hang together."""

from collections import defaultdict

from .completion import complete
from .validation import faults
from .wire import Refusal

# The members through which a record belongs to another, nearest owner first.
OWNERS = {
    "instance_id": "Instance",
    "subnet_id": "Subnet",
    "route_table_id": "RouteTable",
    "vpc_id": "Vpc",
    "project_id": "Project",
    "tenant_id": "Tenant",
    "silo_id": "Silo",
}
_KEYS = ("id", "mac", "server_uuid", "vesprix_uuid", "access_key_id", "key", "seq", "name")

# Parameters whose members are not simply called the same, with or without `_id`.
_NODE = ("host_cn_uuid", "server_uuid", "cn_uuid")
_MEMBERS = {"cn": _NODE, "host_cn": _NODE, "ip": ("primary_ipv4", "primary_ipv6")}


def members_for(parameter):
    """The members of a record that a parameter may be speaking of."""
    stem = parameter.removesuffix("_id")
    return (stem, f"{stem}_id", *_MEMBERS.get(stem, ()))


class Record(dict):
    """A stored record. Changing it changes what the stand-in serves.

    `place` holds what the record belongs to without saying so in a member.
    """

    def __init__(self, kind, members, place):
        super().__init__(members)
        self.kind = kind
        self.place = place

    @property
    def key(self):
        return next((self[name] for name in _KEYS if name in self), None)


class Store:
    def __init__(self, description, defaults):
        self._description = description
        self.defaults = defaults
        self.owners = {link: kind for link, kind in OWNERS.items() if kind in description.schemas}
        self._records = defaultdict(list)

    def make(self, kind, /, *value, **fields):
        schema = self._description.named(kind)
        made = complete(self._description, schema, *(value or ([fields] if fields else [])))
        if found := list(faults(self._description, schema, made, kind)):
            raise ValueError("; ".join(found))
        return made

    def add(self, kind, fields, make_owners=True):
        """Stores a completed record. Ids that are not members of it become its place."""
        properties = self._description.properties(kind)
        fields = dict(_as_id(properties, name, value) for name, value in fields.items())
        self._inherit(fields)
        if make_owners:
            self._make_owners(kind, fields)
        fields = {**self.defaults(kind, fields), **fields}

        outside = [name for name in fields if name not in properties and name.endswith("_id")]
        place = {name: fields.pop(name) for name in outside}
        record = Record(kind, self.make(kind, fields), place)
        self._records[kind].append(record)
        return record

    def update(self, record, fields):
        changed = self.make(record.kind, {**record, **fields})
        record.clear()
        record.update(changed)
        return record

    def remove(self, record):
        self._records[record.kind] = [r for r in self._records[record.kind] if r is not record]

    def all(self, kind, /, **wanted):
        """The records of a kind, oldest first, that nothing in `wanted` contradicts."""
        return [
            record
            for record in self._records[kind]
            if all(self._agrees(record, name, value) for name, value in wanted.items())
        ]

    def find(self, kind, key):
        return next((record for record in self._records[kind] if record.key == key), None)

    def get(self, kind, key):
        if (record := self.find(kind, key)) is None:
            raise Refusal(404, f"{kind} {key} not found")
        return record

    def children(self, owner):
        links = [link for link, kind in OWNERS.items() if kind == owner.kind]
        everything = [record for records in self._records.values() for record in records]
        return [record for record in everything for link in links if record.get(link) == owner.key]

    def _agrees(self, record, name, wanted):
        wanted = getattr(wanted, "key", wanted)
        known = {**record.place, **record}
        if isinstance(record.get("scope"), dict):
            known = {**record["scope"], **known}

        properties = self._description.properties(record.kind)
        held = [known.get(m) for m in members_for(name) if m in known or m in properties]
        return not held or any(_says(value, wanted) for value in held)

    def _inherit(self, fields):
        """What belongs to a VPC also belongs to its project, tenant and silo."""
        for link, kind in OWNERS.items():
            if link in fields and (owner := self.find(kind, fields[link])):
                for name, value in {**owner.place, **owner}.items():
                    if name in OWNERS:
                        fields.setdefault(name, value)

    def _make_owners(self, kind, fields):
        required = self._description.resolve(self._description.named(kind)).get("required", ())
        links = list(self.owners)
        for index, (link, owner_kind) in enumerate(self.owners.items()):
            # A subnet uses a route table, and is not owned by it.
            if link not in required or (kind, link) == ("Subnet", "route_table_id"):
                continue

            above = {name: fields[name] for name in links[index + 1 :] if name in fields}
            if link not in fields:
                owners = self.all(owner_kind, **above)
                owners = owners or [self.add(owner_kind, {"name": "default", **above})]
                fields[link] = owners[0].key
            elif not self.find(owner_kind, fields[link]):
                self.add(owner_kind, {"id": fields[link], **above})
            self._inherit(fields)


def _as_id(properties, name, value):
    """`vpc=record` is short for `vpc_id=record["id"]`."""
    if not isinstance(value, Record):
        return name, value
    if name in properties and name not in OWNERS:
        return name, value
    return name.removesuffix("_id") + "_id", value.key


def _says(value, wanted):
    """Whether a member has the value that a parameter asks for. A union answers with its tag."""
    if isinstance(value, dict) and not isinstance(wanted, dict):
        value = next(iter(value.values()), None)
    return value == wanted or str(value) == wanted
