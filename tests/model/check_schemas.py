"""Reads [{name, schema, sample}] on stdin and prints one line for each fault it finds."""

import json
import sys

import jsonschema


def unsorted_required(node, path):
    if isinstance(node, dict):
        required = node.get("required")
        if isinstance(required, list) and required != sorted(required):
            yield f"{path}: required is not sorted: {required}"
        for key, value in node.items():
            yield from unsorted_required(value, f"{path}/{key}")
    elif isinstance(node, list):
        for index, value in enumerate(node):
            yield from unsorted_required(value, f"{path}/{index}")


for document in json.load(sys.stdin):
    name, schema, sample = document["name"], document["schema"], document["sample"]
    try:
        jsonschema.Draft7Validator.check_schema(schema)
    except jsonschema.SchemaError as error:
        print(f"{name}: not a draft-07 schema: {error.message}")
        continue
    for fault in unsorted_required(schema, "#"):
        print(f"{name}: {fault}")
    for error in jsonschema.Draft7Validator(schema).iter_errors(sample):
        print(f"{name}: the sample {json.dumps(sample)} fails at {list(error.path)}: {error.message}")
