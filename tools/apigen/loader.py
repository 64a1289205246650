"""Loads a folder of documents, one for each family, and checks them against one another."""

import graphlib
import re

import yaml

from .model import Api, Family
from .node import DescriptionError, Node
from .operations import OperationReader
from .schemas import SchemaReader


class StrictLoader(yaml.CSafeLoader):
    """Refuses a repeated key, of which YAML would silently keep the last."""

    def construct_mapping(self, node, deep=False):
        mapping = super().construct_mapping(node, deep)
        if len(mapping) != len(node.value):
            raise yaml.MarkedYAMLError(problem="a key is repeated", problem_mark=node.start_mark)
        return mapping


def load_api(folder):
    documents = {path.name: load_document(path) for path in sorted(folder.glob("*.yaml"))}
    versions = {document["info"]["version"].text() for document in documents.values()}
    if len(versions) != 1:
        raise DescriptionError(f"{folder}: expected one version, found {sorted(versions)}")

    homes = [(name, file) for file, each in documents.items() for name, _ in schemas_of(each)]
    refuse_repeats("schema", homes)
    schemas = SchemaReader(dict(homes))
    operations = OperationReader(documents, schemas)
    families = [read_family(each, schemas, operations) for each in documents.values()]

    definitions = {each.name: each for family in families for each in family.definitions}
    api = Api(versions.pop(), families, definitions)
    check_operations(api)
    order_definitions(api)
    return api


def load_document(path):
    try:
        with path.open("rb") as file:
            document = Node(yaml.load(file, StrictLoader), path.name)
    except yaml.YAMLError as error:
        raise DescriptionError(f"{path.name}: {error}") from None

    document.allow("openapi", "info", "servers", "security", "paths", "components")
    document["components"].allow("securitySchemes", "parameters", "responses", "schemas")
    return document


def schemas_of(document):
    return document["components"].section("schemas").entries()


def read_family(document, schemas, operations):
    family = Family(document.file.removesuffix(".yaml"), document["info"]["title"].text())
    for name, node in schemas_of(document):
        family.definitions.append(schemas.definition(name, node))
        family.definitions[-1].family = family.name
    family.operations = list(operations.operations(document["paths"]))
    return family


def refuse_repeats(noun, places):
    seen = {}
    for key, place in places:
        if key in seen:
            raise DescriptionError(f"the {noun} `{key}` is in both {seen[key]} and {place}")
        seen[key] = place


def check_operations(api):
    ids = [(each.id, family.name) for family in api.families for each in family.operations]
    refuse_repeats("operation", ids)
    refuse_repeats("route", [(route_of(each), each.id) for each in api.operations()])


def route_of(operation):
    return f"{operation.method.upper()} {re.sub('{.*?}', '{}', operation.path)}"


def order_definitions(api):
    """Puts each definition after those it mentions, as C++ needs them. No circle is allowed."""
    families = {family.name: set() for family in api.families}
    for each in api.definitions.values():
        homes = {api.definitions[name].family for name in each.references()}
        families[each.family] |= homes - {each.family}
    refuse_circle("families", families)
    refuse_circle("schemas", {name: each.references() for name, each in api.definitions.items()})

    for family in api.families:
        ordered = {}

        def place(definition):
            if definition.family == family.name and definition.name not in ordered:
                for name in definition.references():
                    place(api.definitions[name])
                ordered[definition.name] = definition

        for definition in family.definitions:
            place(definition)
        family.definitions = list(ordered.values())


def refuse_circle(noun, graph):
    try:
        graphlib.TopologicalSorter(graph).prepare()
    except graphlib.CycleError as error:
        raise DescriptionError(f"a circle of {noun}: {' <- '.join(error.args[1])}") from None
