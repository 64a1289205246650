"""Each generated client does what its description says, for every schema and every operation."""

import json
import os
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qsl, unquote, urlencode

import pytest

from api.description import ROOT, Description, Sampler

BIN = Path(os.environ.get("CORVEL_BIN", ROOT / "build/dev/bin"))
JSON = "application/json"
FORM = "application/x-www-form-urlencoded"


@pytest.fixture(scope="module", params=["admin", "identity"])
def description(request):
    return Description(request.param)


@pytest.fixture(scope="module")
def probe(description):
    argv = [BIN / f"{description.name}-api-probe"]
    with subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True) as run:

        def ask(**request):
            print(json.dumps(request), file=run.stdin, flush=True)
            line = run.stdout.readline()
            assert line, f"the probe died of {request}"
            return json.loads(line)

        yield ask
    assert run.returncode == 0


class Handler(BaseHTTPRequestHandler):
    """Keeps every request, and answers each with the server's `reply`."""

    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def answer(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.server.requests.append((self.command, self.path, self.headers, body))
        status, reply = self.server.reply
        self.send_response(status)
        self.send_header("Content-Length", len(reply))
        self.end_headers()
        self.wfile.write(reply)

    do_GET = do_HEAD = do_POST = do_PUT = do_PATCH = do_DELETE = answer

    def log_message(self, *_):
        pass


@pytest.fixture(scope="module")
def exchange(probe):
    """Sends one operation, and gives the probe's answer and the one request that arrived."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, args=[0.01], daemon=True).start()

    def send(operation_id, arguments, status, reply):
        server.requests, server.reply = [], (status, reply)
        url = f"http://127.0.0.1:{server.server_port}"
        answer = probe(operation=operation_id, url=url, arguments=arguments)
        assert len(server.requests) == 1, (operation_id, answer)
        return answer, server.requests[0]

    yield send
    server.shutdown()


def compact(value):
    """Unlike `==`, this tells the order of members, and 1 from true."""
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def text_of(value):
    return value if isinstance(value, str) else compact(value)


def encoded(media_type, value):
    if media_type == FORM:
        return urlencode(value)
    return compact(value) if media_type == JSON else value


def content_of(body):
    """The media type and the schema of a request body or a response, if it has any."""
    for media_type, content in body.get("content", {}).items():
        return media_type, content["schema"]
    return None, None


def success_of(operation):
    (status,) = operation["responses"].keys() - {"default"}
    return int(status), *content_of(operation["responses"][status])


def arguments_for(operation, sampler):
    return {
        each["name"]: sampler.sample(each["schema"]).given
        for each in sampler.description.parameters_of(operation)
        if sampler.full or each.get("required")
    }


@pytest.mark.parametrize("full", [True, False], ids=["full", "minimal"])
def test_every_schema_comes_back_as_described(description, probe, full):
    for name, schema in description.schemas.items():
        for sample in Sampler(description, full).variants(schema):
            answer = probe(type=name, json=json.dumps(sample.given))
            assert answer == {"json": compact(sample.written)}, name


def test_every_required_member_is_required(description, probe):
    for name, schema in description.schemas.items():
        for member in schema.get("required", []):
            value = Sampler(description, full=False).sample(schema).given
            del value[member]
            error = probe(type=name, json=json.dumps(value)).get("error", "")
            assert error.startswith(f"missing field `{member}`"), name


def test_only_a_catch_all_takes_an_unknown_value(description, probe):
    """Of enumerations, and of unions that a member tells apart."""
    newer = "from-a-newer-server"
    for name, schema in description.schemas.items():
        if "enum" in schema:
            sent, caught = newer, schema.get("x-catch-all")
        elif tag := schema.get("x-union", {}).get("tag"):
            sent, caught = {tag: newer}, {tag: schema.get("x-catch-all")}
        else:
            continue
        answer = probe(type=name, json=json.dumps(sent))
        if "x-catch-all" in schema:
            assert answer == {"json": compact(caught)}, name
        else:
            assert answer.get("error", "").startswith("unknown variant"), name


@pytest.mark.parametrize("full", [True, False], ids=["full", "minimal"])
def test_every_operation_arrives_as_described(description, exchange, full):
    for name, operation in description.operations.items():
        sampler = Sampler(description, full)
        arguments = arguments_for(operation, sampler)
        body_type, body_schema = content_of(operation.get("requestBody", {}))
        expected_body = ""
        if body_type:
            arguments["body"], written = sampler.sample(body_schema)
            expected_body = encoded(body_type, written)

        status, reply_type, reply_schema = success_of(operation)
        given, written = sampler.sample(reply_schema) if reply_type else ("", None)
        reply = compact(given) if reply_type == JSON else given
        answer, (method, target, headers, body) = exchange(name, arguments, status, reply.encode())

        path, has_query, query = target.partition("?")
        texts = {key: text_of(value) for key, value in arguments.items()}
        parameters = description.parameters_of(operation)
        in_query = [each["name"] for each in parameters if each["in"] == "query"]
        pairs = [(key, texts[key]) for key in in_query if key in texts]
        segments = [each.format(**texts) for each in operation["path"].split("/")]

        assert answer == {"json": compact(written)}, name
        assert method == operation["method"], name
        assert [unquote(each) for each in path.split("/")] == segments, name
        assert (parse_qsl(query), bool(has_query)) == (pairs, bool(pairs)), name
        assert headers["api-version"] == description.version, name
        assert (headers["Accept"] == JSON) == (reply_type in (JSON, None)), name
        assert (headers["Content-Type"], body.decode()) == (body_type, expected_body), name


def hostile_replies(good):
    yield b""
    yield compact(good).encode()[:-1]
    yield b"\xff\xfe<html>"
    yield b"[" * 2000
    yield b'{"a":' * 2000


def test_a_hostile_reply_is_a_payload_error(description, exchange):
    for name, operation in description.operations.items():
        status, reply_type, schema = success_of(operation)
        if reply_type != JSON:
            continue

        sampler = Sampler(description, full=True)
        arguments = arguments_for(operation, sampler)
        if "requestBody" in operation:
            arguments["body"] = sampler.sample(content_of(operation["requestBody"])[1]).given

        good = sampler.sample(schema).given
        wrong_type = [b"7"] if description.resolved(schema).get("type") else []
        for reply in [*hostile_replies(good), *wrong_type]:
            answer, _ = exchange(name, arguments, status, reply)
            error = answer.get("error", "")
            assert error.startswith("Invalid Response Payload ("), (name, reply[:40])
