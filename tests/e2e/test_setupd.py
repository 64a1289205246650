"""The installer service, run for real in a temporary state directory, over HTTPS."""

import http.client
import json
import re
import signal
import ssl
import subprocess
import time

import pytest

REFUSED_WITHOUT_PAIRING = "pair with the PIN on the console first"


class Service:
    def __init__(self, program, tmp_path, *options):
        self.state = tmp_path / "state"
        self.banner = tmp_path / "console"
        self.out = tmp_path / f"stdout-{time.monotonic_ns()}"
        setupd = program("corvel-setupd")
        # The program that runs genesis must be there when the service starts; these tests never
        # run it.
        setupd.tool("corveladm", "exit 0")
        self.process = setupd.spawn(
            "--listen 127.0.0.1:0 --state-dir",
            self.state,
            "--banner-to",
            self.banner,
            *options,
            stdout=self.out.open("wb"),
        )
        deadline = time.monotonic() + 30
        while not (found := re.search(r"https://[^/]*:(\d+)/", self.stdout)):
            assert self.process.popen.poll() is None, self.process.wait()
            assert time.monotonic() < deadline, "no banner"
            time.sleep(0.02)
        self.port = int(found.group(1))
        while "=" * 72 + "\n\n" not in self.stdout[self.stdout.find("=" * 72) + 1 :]:
            time.sleep(0.02)
        # The console's banner, with the PIN, is written beside the standard output, not before it.
        while not (self.banner.exists() and "PIN" in self.banner.read_text()):
            assert time.monotonic() < deadline, "no PIN on the console"
            time.sleep(0.02)

    @property
    def stdout(self):
        return self.out.read_text()

    @property
    def pin(self):
        return re.findall(r"PIN is:  (\d+ \d+)|PIN:  (\d+ \d+)", self.banner.read_text())[-1]

    def current_pin(self):
        first, second = self.pin
        return (first or second).replace(" ", "")

    def request(self, method, path, body=None, headers=None):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=context, timeout=30)
        data = body if isinstance(body, (bytes, str)) or body is None else json.dumps(body)
        connection.request(method, path, body=data, headers=headers or {})
        reply = connection.getresponse()
        reply.text = reply.read().decode()
        connection.close()
        return reply

    def pair(self, pin):
        return self.request("POST", "/v1/pair", {"pin": pin})

    def stop(self):
        self.process.signal(signal.SIGTERM)
        return self.process.wait()


@pytest.fixture
def service(program, tmp_path):
    started = []

    def start(*options):
        started.append(Service(program, tmp_path, *options))
        return started[-1]

    yield start
    for one in started:
        one.process.close()


def refusal(reply):
    body = json.loads(reply.text)
    assert body["request_id"] == reply.getheader("x-request-id")
    assert reply.getheader("content-type") == "application/json"
    return body


def test_the_pin_is_on_the_console_alone_and_its_certificate_is_the_one_named(service):
    setupd = service("--advertise", "localhost", "--advertise", "127.0.0.1")
    pin = setupd.current_pin()
    assert pin not in setupd.stdout.replace(" ", "")
    assert "When asked, enter the PIN shown on the machine's console." in setupd.stdout
    assert f"https://localhost:{setupd.port}/\n      https://127.0.0.1:{setupd.port}/" in setupd.stdout
    fingerprint = re.search(r"It is this one:\n      (\S+)", setupd.banner.read_text()).group(1)
    assert fingerprint in setupd.stdout

    served = subprocess.run(
        ["openssl", "s_client", "-connect", f"127.0.0.1:{setupd.port}", "-showcerts"],
        input=b"", capture_output=True, timeout=30,
    ).stdout
    text = subprocess.run(
        ["openssl", "x509", "-noout", "-text", "-fingerprint", "-sha256"],
        input=served, capture_output=True, check=True,
    ).stdout.decode()
    assert "NIST CURVE: P-256" in text
    assert "Subject: CN = Corvel installer" in text
    assert "DNS:localhost, IP Address:127.0.0.1\n" in text
    assert "Not After : Jan  1 00:00:00 4096 GMT" in text
    assert f"sha256 Fingerprint={fingerprint}" in text
    assert (setupd.state / "tls-key.pem").stat().st_mode & 0o777 == 0o600


def test_the_pin_pairs_and_five_wrong_ones_replace_it_and_pause_pairing(service):
    setupd = service()
    assert setupd.request("GET", "/v1/status").text == '{"state":"awaiting_approval","version":"0.1.0"}'
    events = setupd.request("GET", "/v1/apply/events")
    assert events.status == 401 and refusal(events)["message"] == REFUSED_WITHOUT_PAIRING

    pin = setupd.current_pin()
    paired = setupd.pair(f" {pin}\n")
    assert paired.status == 200
    token = json.loads(paired.text)["token"]
    bearer = {"Authorization": f"Bearer {token}"}
    page = setupd.request("GET", "/v1/apply/events?offset=0&other=1", headers=bearer)
    assert page.text == '{"state":"awaiting_approval","events":[],"next_offset":0}'
    for wrong in (f"bearer {token}", f"Bearer  {token}", f"Bearer {token}x", "Bearer"):
        assert setupd.request("GET", "/v1/apply/events", headers={"Authorization": wrong}).status == 401

    wrong = "000000" if pin != "000000" else "000001"
    shown = setupd.banner.read_text()
    for _ in range(5):
        reply = setupd.pair(wrong)
        assert reply.status == 401
        assert refusal(reply) == {"request_id": reply.getheader("x-request-id"),
                                  "message": "that PIN is not the one on the console"}
    new_pin = setupd.current_pin()
    # The console shows the whole banner again, with the new PIN, then the notice.
    grouped = f"{new_pin[:3]} {new_pin[3:]}"
    assert setupd.banner.read_text() == shown.replace(f"{pin[:3]} {pin[3:]}", grouped) + (
        f"\nToo many wrong PINs were entered. The new PIN is:  {grouped}\n")
    assert "The new PIN is on the console." in setupd.stdout and new_pin not in setupd.stdout

    paused = setupd.pair(new_pin)
    assert paused.status == 429
    assert paused.getheader("retry-after") == "30"
    assert refusal(paused)["message"] == (
        "too many wrong PINs; use the new PIN on the console in 30 seconds")
    assert setupd.request("GET", "/v1/apply/events", headers=bearer).status == 200


def test_a_token_from_before_a_restart_is_still_accepted(service):
    first = service()
    token = json.loads(first.pair(first.current_pin()).text)["token"]
    fingerprint = (first.state / "tls-fingerprint").read_text()
    kept = (first.state / "session-tokens").read_text()
    assert token not in kept and re.fullmatch(r"[0-9a-f]{64}\n", kept)
    first.stop()

    second = service()
    assert (second.state / "tls-fingerprint").read_text() == fingerprint
    reply = second.request("GET", "/v1/apply/events", headers={"Authorization": f"Bearer {token}"})
    assert reply.status == 200


def curl(setupd, *words):
    run = subprocess.run(
        ["curl", "-sk", "-i", "--http1.1", *words], capture_output=True, timeout=60, check=True
    )
    head, _, body = run.stdout.decode().replace("\r\n", "\n").partition("\n\n")
    while head.startswith("HTTP/1.1 100"):
        head, _, body = body.partition("\n\n")
    status = int(head.split()[1])
    headers = {
        name.lower(): value for name, value in (line.split(": ", 1) for line in head.splitlines()[1:])
    }
    return status, headers, body


@pytest.mark.parametrize(
    "words, status, message",
    [
        (["/v1/nothing"], 404, "Not Found"),
        (["/v1/st%zztus"], 400, "invalid path encoding"),
        (["/v1/apply/events?offset=abc"], 400, "unable to parse query string: "),
        (["/v1/apply/events"], 401, REFUSED_WITHOUT_PAIRING),
        (["-X", "POST", "-H", "content-type: Application/X-WWW-Form-Urlencoded; a=b", "--data",
          "{}", "/v1/pair"], 400,
         'expected content type "application/json", got "application/x-www-form-urlencoded"'),
        (["-X", "POST", "-H", "content-type: text/plain", "--data", "{}", "/v1/pair"], 400,
         "unsupported content-type: text/plain"),
        (["-X", "POST", "-H", "content-type: image/png", "--data", "{}", "/v1/pair"], 400,
         "unsupported content-type: image/png"),
        (["-X", "POST", "--data-binary", "@big", "/v1/pair"], 400,
         "request body exceeded maximum size of 1048576 bytes"),
        (["-X", "POST", "-H", "transfer-encoding: chunked", "--data-binary", "@big", "/v1/pair"],
         400, "request body exceeded maximum size of 1048576 bytes"),
        (["-X", "POST", "-H", "content-type:", "--data-binary", "@limit", "/v1/pair"], 400,
         "unable to parse JSON body: "),
        (["-X", "POST", "-H", "content-type: application/json; charset=utf-8", "--data",
          '{"pin": 123456}', "/v1/pair"], 400, "unable to parse JSON body: pin: invalid type"),
        (["-H", "x-padding: " + "a" * 70_000, "/v1/status"], 431, "request headers too large"),
        (["/assets/index.js"], 404, "no such file"),
        (["/assets/%2E%2E/index.html"], 404, "no such file"),
    ],
)
def test_refusals_carry_their_request_id(service, tmp_path, words, status, message):
    setupd = service()
    (tmp_path / "big").write_bytes(b" " * 1_048_577)
    (tmp_path / "limit").write_bytes(b"{" + b" " * 1_048_575)
    *options, path = [f"@{tmp_path}/{word[1:]}" if word.startswith("@") else word for word in words]
    got, headers, body = curl(setupd, *options, f"https://127.0.0.1:{setupd.port}{path}")
    assert got == status, body
    document = json.loads(body)
    assert document["request_id"] == headers["x-request-id"]
    assert document["message"].startswith(message)
    assert ("error_code" in document) == (status == 500)
    log = setupd.stop().err
    assert f"req_id={document['request_id']} " in log
    assert "123456" not in document["message"] + log, "a mistyped PIN is never quoted"


def test_the_page_and_its_assets_are_served_with_the_security_headers(service):
    setupd = service()
    base = f"https://127.0.0.1:{setupd.port}"
    status, headers, index = curl(setupd, f"{base}/")
    assert (status, headers["content-type"], headers["cache-control"]) == (
        200, "text/html; charset=utf-8", "no-store")
    assets = re.findall(r'(?:src|href)="(/assets/[^"]+)"', index)
    assert sorted(name.rsplit(".", 1)[1] for name in assets) == ["css", "js"]
    for asset in assets:
        status, headers, _ = curl(setupd, base + asset)
        assert status == 200
        assert headers["cache-control"] == "public, max-age=31536000, immutable"
        assert headers["content-security-policy"].startswith("default-src 'self';")
        assert headers["x-frame-options"] == "DENY"


def test_405_names_the_allowed_method_and_every_reply_has_an_id(service):
    setupd = service()
    status, headers, body = curl(setupd, f"https://127.0.0.1:{setupd.port}/v1/pair")
    assert (status, headers["allow"]) == (405, "POST")
    assert json.loads(body) == {"request_id": headers["x-request-id"], "message": "Method Not Allowed"}
    status, headers, _ = curl(setupd, f"https://127.0.0.1:{setupd.port}//v1//status")
    assert status == 200 and re.fullmatch(r"[0-9a-f-]{36}", headers["x-request-id"])

    log = setupd.stop().err
    assert re.search(r"request completed uri=\"/v1/pair\" method=GET req_id=\S+ "
                     r"remote_addr=127\.0\.0\.1:\d+ response_code=405 latency_us=\d+ "
                     r"error_message_external=\"Method Not Allowed\"", log), log


def test_start_up_failures_end_with_their_causes(program, service, tmp_path):
    setupd = program("corvel-setupd")
    setupd.tool("corveladm", "exit 0")
    (tmp_path / "file").write_text("")
    setupd("--state-dir", tmp_path / "file" / "state").fails(1, "Error: create ")
    # Another service holds the port once its banner names it.
    port = service().port
    run = setupd("--listen", f"127.0.0.1:{port}", "--state-dir", tmp_path / "b")
    run.fails(1, f"Error: start the installer listener on 127.0.0.1:{port}\n\nCaused by:\n    ")
    assert "PIN" not in run.out


@pytest.mark.parametrize(
    "line",
    ["", "--state-dir x netup", "NETUP --state-dir x", "--state-dir x --listen 10.0.0.1",
     "--state-dir x --listen localhost:443", "--state-dir x --resume --resume"],
)
def test_usage_errors_end_with_status_2(program, line):
    program("corvel-setupd")(line).fails(2, "error: ")


def test_a_text_option_that_is_not_utf8_is_refused_and_a_path_option_is_not(program, tmp_path):
    setupd = program("corvel-setupd")
    state = tmp_path / "state"
    setupd("--state-dir", state, "--channel", b"stable\xff").fails(
        2, "error: invalid UTF-8 was detected in one or more arguments"
    )
    setupd("--state-dir", state, "--advertise", b"\xfehost").fails(2, "in one or more arguments")
    assert not state.exists()
    setupd("--state-dir", state, "--facts", b"facts\xff.json", "--nope").fails(
        2, "unexpected argument '--nope' found"
    )


def test_media_answers_that_do_not_read_leave_the_service_running_without_them(service, tmp_path):
    answers = tmp_path / "answers.json"
    answers.write_text('{"nodes": 5}')
    setupd = service("--answers", answers)
    assert f"\nThe answers on the install media cannot be used: parse the answers on the media at {answers}: " in (
        setupd.stdout)
    assert setupd.request("GET", "/v1/status").status == 200
