"""An API as its OpenAPI documents describe it: named schemas, operations, and routing."""

import functools
import re
from dataclasses import dataclass, field
from pathlib import Path
from urllib.parse import unquote

import yaml

API_FOLDER = Path(__file__).resolve().parents[2] / "api"
JSON = "application/json"
FORM = "application/x-www-form-urlencoded"
METHODS = ("get", "put", "post", "patch", "delete")


@dataclass
class Operation:
    id: str
    method: str
    path: str
    described: bool = True
    secured: bool = False
    parameters: list = field(default_factory=list)
    body_required: bool = False
    bodies: dict = field(default_factory=dict)  # media type -> schema
    status: int = 200
    reply_type: str | None = None
    reply: dict | None = None
    error: dict | None = None

    @functools.cached_property
    def _pattern(self):
        literal = re.escape(self.path)
        literal = re.sub(r"\\{(\w+)\\\*\\}", r"(?P<\1>.*)", literal)
        return re.compile(re.sub(r"\\{(\w+)\\}", r"(?P<\1>[^/]+)", literal))

    def match(self, method, path):
        """The decoded path parameters if the request is for this operation, else None."""
        found = method == self.method and self._pattern.fullmatch(path)
        return {k: unquote(v) for k, v in found.groupdict().items()} if found else None


def name_of(schema):
    """The name that a schema refers to, or None for an inline one."""
    return schema["$ref"].rpartition("/")[2] if schema and "$ref" in schema else None


class Description:
    def __init__(self, documents):
        self.version = documents[0]["info"]["version"] if documents else None
        self._components = {"schemas": {}, "parameters": {}, "responses": {}, "requestBodies": {}}
        for document in documents:
            for section, members in self._components.items():
                members.update(document.get("components", {}).get(section, {}))
        self.schemas = self._components["schemas"]

        operations = [
            self._operation(document, path, method, item)
            for document in documents
            for path, item in (document.get("paths") or {}).items()
            for method in METHODS
            if method in item
        ]
        # A literal segment wins over a parameter in the same place.
        operations.sort(key=lambda operation: operation.path.count("{"))
        self.operations = {operation.id: operation for operation in operations}

    def named(self, name):
        if name not in self.schemas:
            raise KeyError(f"the description has no schema {name!r}")
        return {"$ref": f"#/components/schemas/{name}"}

    def resolve(self, schema):
        """The schema with its reference followed and its `allOf` merged."""
        schema = self._follow(schema)
        if "allOf" not in schema:
            return schema
        merged = {}
        own = {key: value for key, value in schema.items() if key != "allOf"}
        for member in [*map(self.resolve, schema["allOf"]), own]:
            merged = merge(merged, member)
        return merged

    def properties(self, name):
        return self.resolve(self.named(name)).get("properties", {})

    def _follow(self, node):
        while "$ref" in node:
            section, name = node["$ref"].split("/")[-2:]
            node = self._components[section][name]
        return node

    def _content(self, node):
        content = self._follow(node or {}).get("content", {})
        return {media: entry.get("schema", {}) for media, entry in content.items()}

    def _operation(self, document, path, method, item):
        node = item[method]
        status = min(str(code) for code in node["responses"])
        replies = self._content(node["responses"][status])
        reply_type, reply = next(iter(replies.items()), (None, None))
        security = node.get("security", document.get("security"))
        parameters = item.get("parameters", []) + node.get("parameters", [])
        return Operation(
            id=node["operationId"],
            method=method.upper(),
            path=path,
            secured=bool(security) and {} not in security,
            parameters=[self._follow(parameter) for parameter in parameters],
            body_required=self._follow(node.get("requestBody", {})).get("required", False),
            bodies=self._content(node.get("requestBody")),
            status=int(status),
            reply_type=reply_type,
            reply=reply,
            error=self._content(node["responses"].get("default")).get(JSON),
        )


def merge(first, second):
    """One schema with the members of both."""
    merged = {**first, **second}
    if "properties" in first and "properties" in second:
        merged["properties"] = {**first["properties"], **second["properties"]}
        merged["required"] = first.get("required", []) + second.get("required", [])
    return merged


@functools.cache
def load(service):
    """The description in `api/<service>/`, read once in a process. None gives an empty one."""
    files = sorted((API_FOLDER / service).glob("*.yaml")) if service else []
    return Description([yaml.load(file.read_text(), yaml.CSafeLoader) for file in files])
