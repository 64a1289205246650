"""The installer's review endpoints, off-node with `--facts`: this machine's facts, the defaults it
suggests, and the plan of an answers document, which is the one that `corveladm setup` makes."""

import json
import re
import subprocess
from pathlib import Path

import pytest

from harness.program import BIN
from test_setupd import Service

EXAMPLES = Path(__file__).parents[2] / "examples"


@pytest.fixture
def paired(program, tmp_path):
    def start(example, *options):
        facts = example if isinstance(example, Path) else EXAMPLES / example / "facts.json"
        service = Service(program, tmp_path, "--facts", facts, *options)
        token = json.loads(service.pair(service.current_pin()).text)["token"]
        started.append(service)

        def call(method, path, body=None):
            reply = service.request(method, path, body, {"Authorization": f"Bearer {token}"})
            return reply.status, json.loads(reply.text)

        service.call = call
        return service

    started = []
    yield start
    for one in started:
        one.process.close()


@pytest.mark.parametrize("example", ["single-node", "multi-node"])
def test_the_plan_is_the_one_that_setup_previews(paired, tmp_path, example):
    service = paired(example)
    answers = json.loads((EXAMPLES / example / "answers.json").read_text())
    status, reply = service.call("POST", "/v1/plan", {"answers": answers})
    assert status == 200, reply

    dry_run = subprocess.run(
        [BIN / "corveladm", "setup", "apply", "--dry-run", "--answers",
         EXAMPLES / example / "answers.json", "--facts", EXAMPLES / example / "facts.json"],
        capture_output=True, text=True, env={"HOME": str(tmp_path), "NO_COLOR": "1"},
    )
    # The preview ends with the plan's fingerprint, the words of its hash.
    assert "plan fingerprint" in reply["preview"]
    assert reply["preview"].strip() in dry_run.stdout
    assert not reply["blocked"]
    memory = json.loads((EXAMPLES / example / "facts.json").read_text())["memory_mib"]
    assert reply["system_volumes"] == {"swap_mib": memory, "dump_mib": 1024}

    again = service.call("POST", "/v1/plan", {"answers": answers})[1]
    assert again["plan_hash"] == reply["plan_hash"]


def test_a_misspelt_key_is_a_warning_of_the_plan(paired):
    service = paired("single-node")
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    answers["nodes"][0]["storage"]["selct"] = answers["nodes"][0]["storage"].pop("select")
    status, misspelt = service.call("POST", "/v1/plan", {"answers": answers})
    assert status == 200
    warning = misspelt["findings"][-1]
    assert warning["path"] == "/nodes/0/storage/selct" and warning["severity"] == "warning"
    assert "unknown field" in warning["message"]


def test_facts_and_defaults_share_one_assigned_server_uuid(paired, tmp_path):
    facts = json.loads((EXAMPLES / "single-node/facts.json").read_text())
    del facts["identity"]["server_uuid"]
    (tmp_path / "facts.json").write_text(json.dumps(facts))
    service = paired(tmp_path / "facts.json")
    status, served = service.call("GET", "/v1/facts")
    assert status == 200
    uuid = served["identity"]["server_uuid"]
    assert re.fullmatch(r"[0-9a-f-]{36}", uuid)
    status, defaults = service.call("GET", "/v1/defaults")
    assert status == 200
    assert defaults["assigned_server_uuid"] == uuid
    assert defaults["resolvers"] == [] and defaults["answers"] is None and defaults["network"] is None
    assert (service.state / "server-uuid").read_text().strip() == uuid


def test_the_review_endpoints_need_a_pairing(program, tmp_path):
    service = Service(program, tmp_path, "--facts", EXAMPLES / "single-node/facts.json")
    try:
        for method, path in [("GET", "/v1/facts"), ("GET", "/v1/defaults"), ("POST", "/v1/plan")]:
            body = {"answers": {}} if method == "POST" else None
            reply = service.request(method, path, body)
            assert reply.status == 401, (path, reply.text)
    finally:
        service.process.close()


def test_a_cluster_name_that_cannot_name_the_storage_cluster_blocks_the_plan(paired):
    service = paired("single-node")
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    answers["datacenter"]["dorva"]["cluster_name"] = "lab\n$(reboot)"
    status, reply = service.call("POST", "/v1/plan", {"answers": answers})
    assert status == 200 and reply["blocked"]
    refused = [f for f in reply["findings"] if f["code"] == "dorva/cluster-name-invalid"]
    assert [f["path"] for f in refused] == ["/datacenter/dorva/cluster_name"], reply["findings"]


def test_a_single_node_without_its_admin_cidr_blocks_the_plan(paired):
    # Its zones' addresses would come from the cidr; without it the bootstrap applies others.
    service = paired("single-node")
    answers = json.loads((EXAMPLES / "single-node/answers.json").read_text())
    del answers["datacenter"]["networks"]["admin"]["cidr"]
    status, reply = service.call("POST", "/v1/plan", {"answers": answers})
    assert status == 200 and reply["blocked"]
    errors = [(f["code"], f["path"]) for f in reply["findings"] if f["severity"] == "error"]
    assert errors == [("network/host-private-cidr-missing", "/datacenter/networks/admin/cidr")]
