"""Reads the paths of one document into operations."""

import re

from .model import Operation, Parameter, Payload

METHODS = ("get", "head", "post", "put", "patch", "delete")
ENCODINGS = {
    "application/json": "json",
    "application/x-www-form-urlencoded": "form",
    "application/octet-stream": "bytes",
}
ASSUMPTIONS = ("route", "status", "parameters", "body", "reply")


class OperationReader:
    """`documents` gives the root node of every file of the API, by file name."""

    def __init__(self, documents, schemas):
        self.documents = documents
        self.schemas = schemas

    def operations(self, paths):
        for path, item in paths.entries():
            item.allow(*METHODS)
            for method, node in item.entries():
                operation = self.operation(method, path, node)
                if node.get("x-client", True):
                    yield operation

    def operation(self, method, path, node):
        node.allow(
            "operationId", "summary", "description", "tags", "security", "parameters",
            "requestBody", "responses", "x-assumed", "x-client",
        )
        parameters = [self.parameter(each) for each in elements(node, "parameters")]
        in_path = [each.name for each in parameters if each.location == "path"]
        if sorted(in_path) != sorted(re.findall(r"{(.*?)}", path)):
            raise node.error("the path parameters are not those of the path")

        body = None
        if "requestBody" in node:
            node["requestBody"].allow("required", "description", "content", "x-whole")
            node["requestBody"]["required"].one_of(True)
            body = self.payload(node["requestBody"]["content"])
            body.whole = node["requestBody"].get("x-whole", False)

        status, reply = self.success(node["responses"])
        assumed = [each.one_of(*ASSUMPTIONS) for each in elements(node, "x-assumed")]
        return Operation(
            node["operationId"].text(), method, path, node["summary"].text(), parameters, body,
            status, reply, assumed,
        )

    def parameter(self, node):
        node = self.resolved(node, "parameters")
        node.allow("name", "in", "required", "description", "schema")
        location = node["in"].one_of("path", "query", "header")
        if location == "path":
            node["required"].one_of(True)
        type_ = self.schemas.type(node["schema"])
        required, doc = node.get("required", False), node.get("description", "")
        return Parameter(node["name"].text(), location, type_, required, doc)

    def success(self, responses):
        self.resolved(responses["default"], "responses")
        successes = responses.without("default").entries()
        if len(successes) != 1 or not re.fullmatch(r"2\d\d", successes[0][0]):
            raise responses.error("an operation has one success status beside `default`")

        status, node = successes[0]
        node = self.resolved(node, "responses")
        node.allow("description", "content")
        return int(status), self.payload(node["content"]) if "content" in node else None

    def payload(self, content):
        content.allow(*ENCODINGS)
        if len(content.entries()) != 1:
            raise content.error("a body has one media type")
        media_type, node = content.entries()[0]
        node.allow("schema")
        return Payload(ENCODINGS[media_type], self.schemas.type(node["schema"]))

    def resolved(self, node, section):
        if "$ref" not in node:
            return node
        node.allow("$ref")
        file, _, name = node["$ref"].text().partition(f"#/components/{section}/")
        document = self.documents.get(file or node.file)
        if document is None or name not in document["components"].section(section):
            raise node.error("the reference leads nowhere")
        return document["components"][section][name]


def elements(node, key):
    return node[key].elements() if key in node else []
