"""The installer's OpenAPI document, as the build writes it from the endpoint table."""

import json
import os
import subprocess

from api.description import ROOT
from harness.program import BIN


def test_an_independent_validator_accepts_the_installer_document(tmp_path):
    document = tmp_path / "corvel-setupd.json"
    subprocess.run([BIN / "corvel-setupd-openapi", "1.0.0", document], check=True)
    quiet = {"REDOCLY_TELEMETRY": "off", "REDOCLY_SUPPRESS_UPDATE_NOTICE": "true"}
    lint = subprocess.run(
        [ROOT / "node_modules/.bin/redocly", "lint", "--format", "stylish", document],
        env=os.environ | quiet, capture_output=True, text=True,
    )
    assert lint.returncode == 0, lint.stdout + lint.stderr

    paths = json.loads(document.read_text())["paths"]
    operations = [op for methods in paths.values() for op in methods.values()]
    assert len(operations) == 10
    assert all(op["tags"] == ["setup"] for op in operations)
    assert paths["/v1/apply"]["post"]["responses"]["202"]["description"] == (
        "successfully enqueued operation")
    assert paths["/v1/status"]["get"]["security"] == []
