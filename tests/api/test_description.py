"""The description is valid OpenAPI, and the generator refuses what it would get wrong."""

import os
import subprocess
import sys

import pytest
import yaml

from api.description import ROOT


def test_an_independent_validator_accepts_every_document():
    documents = sorted(ROOT.glob("api/*/*.yaml"))
    quiet = {"REDOCLY_TELEMETRY": "off", "REDOCLY_SUPPRESS_UPDATE_NOTICE": "true"}
    lint = subprocess.run(
        [ROOT / "node_modules/.bin/redocly", "lint", "--config", ROOT / "api/redocly.yaml",
         "--format", "stylish", *documents],
        env=os.environ | quiet, capture_output=True, text=True,
    )
    assert lint.returncode == 0, lint.stdout + lint.stderr


def generate(folder, schemas="{}", paths="{}"):
    (folder / "things.yaml").write_text(
        "openapi: 3.0.3\ninfo: {title: Things, version: '1'}\n"
        f"paths: {paths}\n"
        f"components: {{responses: {{Error: {{}}}}, schemas: {schemas}}}\n"
    )
    return subprocess.run(
        [sys.executable, "-B", "-m", "apigen", folder, folder / "out", "--library", "things",
         "--namespace", "things"],
        cwd=ROOT / "tools", capture_output=True, text=True,
    )


def record(**properties):
    members = {name: yaml.safe_load(text) for name, text in properties.items()}
    schemas = {"A": {"description": "A.", "type": "object", "properties": members}}
    return {"schemas": yaml.safe_dump(schemas, default_flow_style=True, width=1000).strip()}


def operation(path, status):
    error = "{$ref: '#/components/responses/Error'}"
    responses = f"{{'{status}': {{}}, default: {error}}}"
    get = f"{{operationId: a, summary: A., responses: {responses}}}"
    return {"paths": f"{{'{path}': {{get: {get}}}}}"}


@pytest.mark.parametrize("description, complaint", [
    (record(a="{type: string, pattern: x}"), "A.properties.a: `pattern` is not known here"),
    (record(a="{type: integer}"), "the format of integer is one of"),
    (record(a="{type: string, enum: [x]}"), "needs a named schema"),
    (record(a="{$ref: '#/components/schemas/B'}"), "no schema is named `B`"),
    (record(a="{$ref: 'other.yaml#/components/schemas/A'}"), "`A` is defined in things.yaml"),
    (record(a="{$ref: '#/components/schemas/A'}"), "a circle of schemas"),
    (record(a="{type: boolean, default: 'no'}"), "A.a: 'no' is no default for"),
    ({"schemas": "{A: {}, A: {}}"}, "a key is repeated"),
    (operation("/a/{id}", 204), "the path parameters are not those of the path"),
    (operation("/a", 404), "one success status"),
])
def test_the_generator_refuses_what_it_does_not_know(tmp_path, description, complaint):
    run = generate(tmp_path, **description)
    assert run.returncode == 1 and complaint in run.stderr and "Traceback" not in run.stderr
    assert not (tmp_path / "out").exists()


def test_the_generator_leaves_unchanged_files_alone(tmp_path):
    assert generate(tmp_path, **record(a="{type: string}")).returncode == 0
    files = [path for path in (tmp_path / "out").rglob("*") if path.is_file()]
    for path in files:
        os.utime(path, (0, 0))

    assert generate(tmp_path, **record(a="{type: boolean}")).returncode == 0
    rewritten = [path for path in files if path.stat().st_mtime != 0]
    assert rewritten == [tmp_path / "out/things/types/things.hpp"]
