"""An API's description, and sample values made from it.

This reads the YAML on its own and shares no code with the generator, so that the two can disagree.
"""

import itertools
import uuid
from pathlib import Path
from typing import NamedTuple

import yaml

ROOT = Path(__file__).resolve().parents[2]


class Description:
    """The documents of `api/<name>/`. Of the operations, it has those that the client can call."""

    def __init__(self, name):
        self.name = name
        paths = sorted((ROOT / "api" / name).glob("*.yaml"))
        self._documents = [yaml.load(path.read_text(), yaml.CSafeLoader) for path in paths]

        self.version = self._documents[0]["info"]["version"]
        self.schemas = self._components("schemas")
        self._named = {"schemas": self.schemas, "parameters": self._components("parameters")}
        self.operations = {
            operation["operationId"]: {**operation, "method": method.upper(), "path": path}
            for document in self._documents
            for path, item in document["paths"].items()
            for method, operation in item.items()
            if operation.get("x-client", True)
        }

    def resolved(self, node):
        if len(node.get("allOf", [])) == 1:
            return self.resolved(node["allOf"][0])
        if "$ref" not in node:
            return node
        section, name = node["$ref"].split("/")[-2:]
        return self.resolved(self._named[section][name])

    def parameters_of(self, operation):
        return [self.resolved(each) for each in operation.get("parameters", [])]

    def _components(self, section):
        return {
            name: component
            for document in self._documents
            for name, component in document["components"].get(section, {}).items()
        }


class Sample(NamedTuple):
    """A value to read, and what writing it back must give, in the order of its members."""

    given: object
    written: object


def same(value):
    return Sample(value, value)


class Sampler:
    """Makes values with every member (`full`) or only the required ones. No two scalars agree."""

    def __init__(self, description, full):
        self.description = description
        self.full = full
        self.counter = itertools.count(1)

    def variants(self, schema):
        """A sample of each enumerator or alternative; of any other schema, one."""
        if "enum" in schema:
            return [same(text) for text in schema["enum"]]
        return [self.sample(each) for each in schema.get("oneOf", [schema])]

    def sample(self, schema):
        if schema.get("nullable") and not self.full:
            return same(None)
        schema, n = self.description.resolved(schema), next(self.counter)

        if "example" in schema:
            return same(schema["example"])
        if "enum" in schema:
            return same(schema["enum"][n % len(schema["enum"])])
        if "oneOf" in schema:
            return self.sample(schema["oneOf"][n % len(schema["oneOf"])])
        if "allOf" in schema:
            merged = Sample({}, {})
            for part in map(self.sample, schema["allOf"]):
                merged.given.update(part.given)
                merged.written.update(part.written)
            return merged
        if schema.get("type") == "array":
            return self.array(schema)
        if schema.get("type") == "object":
            return self.object(schema)
        return same(scalar(schema, n))

    def array(self, schema):
        length = schema.get("minItems", 1 if self.full else 0)
        items = [self.sample(each) for each in schema.get("x-tuple", [schema["items"]] * length)]
        return Sample([item.given for item in items], [item.written for item in items])

    def object(self, schema):
        values = schema.get("additionalProperties")
        if isinstance(values, dict):
            return Sample(*({"key": side} if self.full else {} for side in self.sample(values)))

        given, written = {}, {}
        for name, member in schema.get("properties", {}).items():
            if self.full or name in schema.get("required", []):
                given[name], written[name] = self.sample(member)
            elif "default" in member:
                written[name] = member["default"]
            elif member.get("x-write") == "always":
                written[name] = None
            if member.get("x-write") == "unless-empty" and not written.get(name):
                written.pop(name, None)
        return Sample(given, written)


def scalar(schema, n):
    kind = schema.get("format") or schema.get("type")
    if schema.get("type") == "integer":
        # Near the far end of the range, where a narrower type would fail.
        bits = int(kind.rpartition("int")[2])
        return 2**bits - 1 - n % 100 if kind.startswith("u") else -(2 ** (bits - 1)) + n % 100

    return {
        None: {"any": [n, None, "thing"]},
        "boolean": not schema.get("default", False),
        "string": f'text {n} /?#%&=+"é',
        "binary": f"bytes {n}",
        "float": n + 0.5,
        "double": n + 0.1,
        "uuid": str(uuid.UUID(int=(0xABCDEF << 104) + n)),
        "date-time": f"{2000 + n % 1000}-02-03T04:05:06.123456789Z",
        "date": f"{2000 + n % 1000}-02-03",
        "ipv4": f"10.0.0.{n % 256}",
        "ipv6": f"fd00::{n:x}",
        "ip": f"fd00::{n:x}" if n % 2 else f"10.0.0.{n % 256}",
    }[kind]
