"""The setup driver on the stand-in host: an agent group and the network group, applied, applied
again, torn down, and resumed after a failure half way."""

import hashlib
import http.server
import io
import json
import os
import subprocess
import tarfile
import threading
from functools import partial

import pytest

from harness.program import BIN
from standins.authority import Authority

AGENT = "metrics"
MANIFEST = f"""<?xml version="1.0"?>
<service_bundle type="manifest" name="{AGENT}">
  <service name='site/{AGENT}' type="service" version="1">
    <create_default_instance enabled='true'/>
  </service>
</service_bundle>
"""
NETWORK = ["--network", "corvel_stub0", "corvel0", "10.99.0.1", "24"]
PORT = 8765


def bundle(stamp):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as archive:
        for name, text in [(f"{AGENT}/etc/version", f"{stamp}\n"), (f"{AGENT}/smf/{AGENT}.xml", MANIFEST),
                           (f"{AGENT}/bin/{AGENT}", "#!/bin/sh\n")]:
            info = tarfile.TarInfo(name)
            info.size = len(text.encode())
            archive.addfile(info, io.BytesIO(text.encode()))
    return data.getvalue()


@pytest.fixture
def host(standin_host):
    """The stand-in, with the agent's bundle on an HTTP server inside it and its channel entry."""
    tarball = bundle("1.0.0")
    standin_host.write(f"/var/tmp/channel/{AGENT}.tar.gz", tarball)
    entry = {"stamp": "1.0.0", "url": f"http://127.0.0.1:{PORT}/{AGENT}.tar.gz",
             "sha256": hashlib.sha256(tarball).hexdigest(), "size_bytes": len(tarball)}
    standin_host.write("/var/tmp/entry.json", json.dumps(entry))
    server = standin_host.serve("/var/tmp/channel", PORT)
    yield standin_host
    server.kill()


def host_apply(host, phase, *extra, env=None):
    argv = [BIN / "host-apply", phase, "--agent", AGENT, "--entry", "/var/tmp/entry.json",
            "--trigger", f"bundle:{AGENT}", *NETWORK, *extra]
    return host.run(argv, env=env).sound()


def ids(out):
    return [line for line in out.splitlines() if line and not line.startswith(" ") and ":" in line
            and not line.startswith("plan:")]


def changes(out):
    return [line.strip() for line in out.splitlines() if line.startswith("  ") and not line.startswith("      ")]


def calls(host, tool, verb):
    return [call["argv"] for call in host.calls(tool) if verb in call["argv"]]


def test_an_agent_and_the_network_apply_then_stay_as_they_are(host):
    first = host_apply(host, "apply").ok()
    assert ids(first.out) == [f"bundle:{AGENT}", f"smf:{AGENT}", "etherstub:corvel_stub0", "vnic:corvel0",
                              "addr:corvel0/v4"]
    assert changes(first.out) == ["+ stamp", "+ enabled", "+ exists", "+ exists", "+ exists"]
    assert first.out.endswith("\nplan: 5 to create, 0 to change, 0 to destroy\n")

    state = host.state()
    assert state["services"][f"svc:/site/{AGENT}:default"]["state"] == "online"
    assert "corvel_stub0" in state["nictags"] and "corvel0" in state["vnics"]
    assert "corvel0/v4" in state["addresses"]
    assert host.path(f"/opt/corvel/{AGENT}/etc/version").read_text() == "1.0.0\n"
    assert host.path(f"/opt/custom/smf/{AGENT}-{AGENT}.xml").read_text() == MANIFEST
    restarts = len(calls(host, "svcadm", "restart"))  # the new bundle's, once imported
    program = host.path(f"/opt/corvel/{AGENT}/bin/{AGENT}")
    program.write_text("changed here\n")  # an extraction would put it back

    again = host_apply(host, "apply").ok()
    assert set(changes(again.out)) == {"= stamp", "= enabled", "= exists"}
    assert again.out.endswith("plan: 0 to create, 0 to change, 0 to destroy\n")
    assert program.read_text() == "changed here\n", "the bundle was not installed again"
    for tool, verb in [("zelnar", "add"), ("dladm", "create-vnic"), ("ipadm", "create-addr")]:
        assert len(calls(host, tool, verb)) == 1, (tool, verb)
    assert len(calls(host, "svcadm", "restart")) == restarts


def test_a_new_stamp_updates_the_bundle_and_restarts_its_service(host):
    host_apply(host, "apply").ok()
    restarts = len(calls(host, "svcadm", "restart"))
    tarball = bundle("1.1.0")
    host.write(f"/var/tmp/channel/{AGENT}.tar.gz", tarball)
    entry = json.loads(host.path("/var/tmp/entry.json").read_text())
    entry.update(stamp="1.1.0", sha256=hashlib.sha256(tarball).hexdigest(), size_bytes=len(tarball))
    host.write("/var/tmp/entry.json", json.dumps(entry))

    refused = host_apply(host, "apply")  # an update asks first, and there is no terminal
    refused.fails(1, "apply confirmation: not a terminal")
    assert host.path(f"/opt/corvel/{AGENT}/etc/version").read_text() == "1.0.0\n"

    updated = host_apply(host, "apply", "--yes").ok()
    assert "  ~ stamp\n      before: 1.0.0\n      after:  1.1.0\n" in updated.out
    assert host.path(f"/opt/corvel/{AGENT}/etc/version").read_text() == "1.1.0\n"
    assert f"  ~ restart\n      before: \n      after:  triggered by bundle:{AGENT}\n" in updated.out
    assert calls(host, "svcadm", "restart")[restarts:] == [["restart", f"site/{AGENT}"]]


def publish(host, stamp):
    tarball = bundle(stamp)
    host.write(f"/var/tmp/channel/{AGENT}.tar.gz", tarball)
    entry = json.loads(host.path("/var/tmp/entry.json").read_text())
    entry.update(stamp=stamp, sha256=hashlib.sha256(tarball).hexdigest(), size_bytes=len(tarball))
    host.write("/var/tmp/entry.json", json.dumps(entry))


def test_a_restart_trigger_killed_at_any_call_fires_in_the_next_run(host):
    """An update killed after or in place of each of its calls, the network group's included, is
    finished by the next run: the service restarts once on the new bundle, and only then does a
    run find nothing to do."""
    host_apply(host, "apply").ok()
    publish(host, "1.1.0")
    before = len(host.calls())
    host_apply(host, "apply", "--yes").ok()
    count = len(host.calls()) - before
    for n, (call, in_place) in enumerate((call, in_place) for call in range(1, count + 1)
                                         for in_place in (False, True)):
        stamp = f"2.{n}.0"
        publish(host, stamp)
        host.kill_at(call, program="host-apply", in_place=in_place)
        assert host_apply(host, "apply", "--yes").code in (-9, 137), (call, in_place)
        swapped = host.path(f"/opt/corvel/{AGENT}/etc/version").read_text() == f"{stamp}\n"
        due = host.path(f"/var/run/corvel/restart/{AGENT}").exists()
        assert swapped or not due
        before = len(host.calls())
        rerun = host_apply(host, "apply", "--yes").ok()
        assert ("  ~ restart\n      before: due\n" in rerun.out) == due, (call, in_place)
        restarted = [c["argv"] for c in host.calls()[before:]
                     if c["tool"] == "svcadm" and c["argv"][0] == "restart"]
        assert restarted == [["restart", f"site/{AGENT}"]] * (due or not swapped), (call, in_place)
        assert host_apply(host, "apply").ok().out.endswith("plan: 0 to create, 0 to change, 0 to destroy\n")


def test_teardown_runs_in_reverse_and_then_finds_nothing(host):
    host_apply(host, "apply").ok()
    torn = host_apply(host, "destroy", "--yes").ok()
    assert ids(torn.out) == ["addr:corvel0/v4", "vnic:corvel0", "etherstub:corvel_stub0", f"smf:{AGENT}",
                             f"bundle:{AGENT}"]
    assert torn.out.endswith("plan: 0 to create, 0 to change, 5 to destroy\nteardown complete.\n")

    tools = [(call["tool"], call["argv"][0]) for call in host.calls()
             if call["argv"] and call["argv"][0] in ("delete-addr", "delete-vnic", "delete", "disable")]
    assert tools == [("ipadm", "delete-addr"), ("dladm", "delete-vnic"), ("zelnar", "delete"),
                     ("svcadm", "disable"), ("svccfg", "delete")]
    state = host.state()
    assert not state["vnics"] and not state["addresses"] and not state["services"]
    assert not host.path(f"/opt/corvel/{AGENT}").exists()
    assert not host.path(f"/opt/custom/smf/{AGENT}-{AGENT}.xml").exists()

    empty = host_apply(host, "destroy").ok()
    assert empty.out.endswith("plan: 0 to create, 0 to change, 0 to destroy\nnothing to destroy.\n")


def test_a_failure_after_the_vnic_leaves_the_host_half_applied_and_the_next_apply_converges(host):
    failed = host_apply(host, "apply", env={"HOST_RESOURCES_FAULT_AFTER": "corvel0"})
    failed.fails(1, "fault injection: simulated failure after applying `corvel0`")
    state = host.state()
    assert "corvel0" in state["vnics"] and "corvel0/v4" not in state["addresses"]

    resumed = host_apply(host, "apply").ok()
    assert changes(resumed.out) == ["= stamp", "= enabled", "= exists", "= exists", "+ exists"]
    assert "corvel0/v4" in host.state()["addresses"]
    assert len(calls(host, "dladm", "create-vnic")) == 1


def test_downloads_trust_the_builds_roots_and_not_the_hosts_store(channel_host, tmp_path):
    data = b"artifact" * 50_000
    url = channel_host.put("artifacts/a.bin", data, signed=False)
    fetched = run_program([BIN / "host-apply", "fetch", url, str(len(data)), tmp_path / "a.bin"])
    assert fetched.returncode == 0, fetched.stderr
    assert fetched.stdout == hashlib.sha256(data).hexdigest() + "\n"
    assert (tmp_path / "a.bin").read_bytes() == data

    stranger = Authority()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), partial(Quiet, directory=tmp_path))
    server.socket = stranger.server_context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        url = f"https://127.0.0.1:{server.server_address[1]}/a.bin"
        refused = run_program([BIN / "host-apply", "fetch", url, str(len(data)), tmp_path / "b.bin"],
                              env={"SSL_CERT_FILE": str(stranger.file)})
    finally:
        server.shutdown()
    assert refused.returncode == 1
    assert refused.stderr.startswith(f"error: fetching {url}: ")
    assert not (tmp_path / "b.bin").exists()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def run_program(argv, env=None):
    return subprocess.run([str(word) for word in argv], capture_output=True, text=True,
                          env={**os.environ, **(env or {})}, timeout=60)
