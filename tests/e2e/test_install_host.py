"""install NAME on the stand-in host: an agent with its service, and a zone image, from a signed
channel that a server inside the host serves; and the listing of that channel beside what the host
has."""

import gzip
import hashlib
import io
import json
import os
import tarfile
import time

import pytest

from harness.files import tarball
from harness.program import BIN
from standins.channel_host import TARGET

PORT = 8766
IMAGE = "5b1e7c2a-0000-4000-8000-0000000000aa"
OTHER = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"
MANIFEST = """<?xml version="1.0"?>
<service_bundle type="manifest" name="corvelagent">
  <service name='site/corvelagent' type="service" version="1">
    <create_default_instance enabled='true'/>
  </service>
</service_bundle>
"""


def targz(files):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w") as archive:
        for name, text in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(text.encode())
            archive.addfile(info, io.BytesIO(text.encode()))
    return gzip.compress(data.getvalue())


def copy_channel(host, channel_host):
    """The channel's files, into the folder that the host's own server serves."""
    for path in channel_host.root.rglob("*"):
        if path.is_file():
            host.write(f"/var/tmp/channel/{path.relative_to(channel_host.root)}",
                       path.read_bytes())


@pytest.fixture
def host(standin_host, channel_host):
    """A channel signed outside, copied into the host, and served there by plain HTTP."""
    channel_host.url = f"http://127.0.0.1:{PORT}"
    agent = targz({"corvelagent/etc/version": "2026.06\n",
                   "corvelagent/smf/corvelagent.xml": MANIFEST})
    image_manifest = json.dumps({"uuid": IMAGE, "name": "corvel-platform"}).encode()
    content = targz({"root/etc/motd": "from the image\n"})
    image = {"stamp": "20260622", "uuid": IMAGE,
             "manifest_url": channel_host.artifact("platform.json", image_manifest)["url"],
             **{k: v for k, v in channel_host.artifact("platform.zfs.gz", content).items()
                if k != "url"},
             "data_format_version": 1, "data_format_min_read": 1}
    image["content_url"] = f"{channel_host.url}/artifacts/platform.zfs.gz"
    channel_host.publish("edge", images={"corvel-platform": image},
                         agents={"corvelagent": {"stamp": "2026.06",
                                                 **channel_host.artifact("corvelagent.tar.gz", agent)}})
    copy_channel(standin_host, channel_host)
    server = standin_host.serve("/var/tmp/channel", PORT, "/channels/edge.json")
    yield standin_host
    server.kill()


def install(host, *words):
    url = f"http://127.0.0.1:{PORT}/channels/edge.json"
    return host.run([BIN / "corveladm", "install", *words, "--channel-url", url],
                    env={"HOME": "/root"})


def test_an_agent_comes_with_its_service(host):
    run = install(host, "corvelagent").ok()
    assert "bundle:corvelagent" in run.out
    assert host.path("/opt/corvel/corvelagent/etc/version").read_text() == "2026.06\n"
    assert host.state()["services"]["svc:/site/corvelagent:default"]["state"] == "online"
    listed = install(host, "--list").ok()
    assert "  corvelagent               stamp=2026.06  [installed, current]\n" in listed.out


def test_an_image_goes_through_the_image_tool(host):
    host.run("zpool create -f zones c1t0d0").ok()
    install(host, "corvel-platform", "--stamp", "20260622").ok()
    assert [call["argv"][0] for call in host.calls("pelvo")].count("install") == 1
    listed = install(host, "--list").ok()
    assert f"uuid={IMAGE}  [installed]\n" in listed.out
    install(host, "corvel-platform").ok()
    assert [call["argv"][0] for call in host.calls("pelvo")].count("install") == 1


def holds_the_image(host):
    """The host has the fixture's image, as `pelvo install` leaves it."""
    with host.edit() as state:
        state["images"][IMAGE] = {"manifest": {"uuid": IMAGE, "name": "corvel-platform"}}


def test_lists_the_channel_beside_the_host(host, channel_host):
    offered = json.loads((channel_host.root / "channels/edge.json").read_text())
    images = {**offered["images"], "a-very-long-image-name-indeed": {
        **offered["images"]["corvel-platform"], "stamp": "3", "uuid": OTHER}}
    channel_host.publish("edge", images=images, agents=offered["agents"],
                         corveladm={TARGET: channel_host.cli_build("2026.02")})
    copy_channel(host, channel_host)
    holds_the_image(host)
    assert install(host, "--list").ok().out == (
        "channel:    edge\n"
        "updated_at: 2026-01-15 10:00:00 UTC\n"
        "\n=== images ===\n"
        f"  a-very-long-image-name-indeed  stamp=3  uuid={OTHER}  \n"
        f"  corvel-platform           stamp=20260622  uuid={IMAGE}  [installed]\n"
        "\n=== agents ===\n"
        "  corvelagent               stamp=2026.06  \n"
        "\n=== corveladm ===\n"
        f"  {TARGET:<32}  stamp=2026.02\n"
    )


def test_an_image_tool_that_fails_marks_nothing(host):
    holds_the_image(host)
    host.fail("pelvo", prefix=["list"], code=3)
    assert "[installed]" not in install(host, "--list").ok().out
    assert [call["code"] for call in host.calls("pelvo")] == [3]
    assert f"uuid={IMAGE}  [installed]\n" in install(host, "--list").ok().out


def test_nothing_is_installed_that_the_channel_does_not_name(host):
    install(host, "Corvelagent").fails(1, "no image or agent named `Corvelagent` in channel")
    install(host, "corvelagent", "--stamp", "2026.05").fails(
        1, "channel currently points at stamp `2026.06` but --stamp asked for `2026.05`"
    )
    install(host).fails(1, "usage: corveladm install <name> | corveladm install --list")
    assert not host.calls("pelvo") and not host.path("/opt/corvel/corvelagent").exists()


def republish_agent(host, channel_host, files, stamp="2026.07"):
    """Publishes an agent of these files in place of the fixture's, and copies it into the host."""
    agent = channel_host.artifact("corvelagent.tar.gz", targz(files))
    url = channel_host.publish("edge", agents={"corvelagent": {"stamp": stamp, **agent}})
    copy_channel(host, channel_host)
    return url


def whole_and_running(host):
    assert host.path("/opt/corvel/corvelagent/etc/version").read_text() == "2026.07\n"
    assert host.path("/opt/corvel/corvelagent/smf/corvelagent.xml").read_text() == MANIFEST
    assert host.state()["services"]["svc:/site/corvelagent:default"]["state"] == "online"
    listed = install(host, "--list").ok()
    assert "  corvelagent               stamp=2026.07  [installed, current]\n" in listed.out


def test_an_install_killed_at_its_service_is_finished_by_the_next(host, channel_host):
    republish_agent(host, channel_host, {"corvelagent/etc/version": "2026.07\n",
                                         "corvelagent/smf/corvelagent.xml": MANIFEST})
    host.fail("svccfg", prefix=["import"], kill_caller=True)
    assert install(host, "corvelagent").code != 0
    install(host, "corvelagent").ok()
    whole_and_running(host)


def test_an_install_killed_while_it_unpacks_is_finished_by_the_next(host, channel_host):
    # The stamp comes first in the tarball, then many files that do not compress, so that the
    # unpacking takes a while to be caught in, and the service's manifest last.
    files = {"corvelagent/etc/version": "2026.07\n"}
    files.update({f"corvelagent/lib/part{i}": os.urandom(3000).hex() for i in range(2000)})
    files["corvelagent/smf/corvelagent.xml"] = MANIFEST
    republish_agent(host, channel_host, files)
    url = f"http://127.0.0.1:{PORT}/channels/edge.json"
    running = host.spawn([BIN / "corveladm", "install", "corvelagent", "--channel-url", url],
                         env={"HOME": "/root"})
    first = host.path("/opt/corvel/corvelagent/lib")
    deadline = time.monotonic() + 30
    while not first.exists() and time.monotonic() < deadline:
        time.sleep(0.001)
    running.kill()
    if host.path("/opt/corvel/corvelagent/etc/version").exists():
        # The stamp is written once all the rest is in place.
        assert len(list(first.iterdir())) == 2000
        assert host.path("/opt/corvel/corvelagent/smf/corvelagent.xml").exists()
    else:
        assert "[installed" not in install(host, "--list").ok().out.split("=== agents ===")[1]

    install(host, "corvelagent").ok()
    whole_and_running(host)
    assert len(list(first.iterdir())) == 2000


def test_the_download_of_a_killed_install_is_removed_by_the_next(host):
    host.run("zpool create -f zones c1t0d0").ok()
    host.fail("pelvo", prefix=["install"], kill_caller=True)
    assert install(host, "corvel-platform").code != 0
    [left] = host.path("/var/tmp").glob("corvel-install-*")
    assert (left / "corvel-platform.zfs.gz").exists()
    hour_ago = time.time() - 3600
    os.utime(left, (hour_ago, hour_ago))
    running = host.path("/var/tmp/corvel-install-running")
    running.mkdir()

    install(host, "corvel-platform").ok()
    assert sorted(p.name for p in host.path("/var/tmp").glob("corvel-install-*")) == [running.name]


def publish_agent(host, channel_host, stamp):
    return republish_agent(host, channel_host, {"corvelagent/etc/version": f"{stamp}\n",
                                                "corvelagent/smf/corvelagent.xml": MANIFEST},
                           stamp)


def agent_status(host):
    listed = install(host, "--list").ok().out
    return listed.split("=== agents ===\n")[1].splitlines()[0].split("  ")[-1]


def restarts(calls):
    return [c for c in calls if c["tool"] == "svcadm" and c["argv"][:1] in (["restart"], ["enable"])
            and c.get("killed") != "in place"]


def test_an_upgrade_killed_at_any_call_restarts_its_service_in_the_next_run(host, channel_host):
    """Killed after or in place of each call of an upgrade, the swapped bundle is there and its
    service not yet restarted on it: the listing says so, and the next run restarts it."""
    install(host, "corvelagent").ok()
    publish_agent(host, channel_host, "2026.07")
    before = len(host.calls())
    install(host, "corvelagent").ok()
    reference = host.calls()[before:]
    assert [c["argv"][0] for c in restarts(reference)] == ["restart"]
    assert agent_status(host) == "[installed, current]"

    swapped = 0
    for n, (call, in_place) in enumerate((call, in_place) for call in range(1, len(reference) + 1)
                                         for in_place in (False, True)):
        stamp = f"2027.{n:02}"
        publish_agent(host, channel_host, stamp)
        host.kill_at(call, program="corveladm", in_place=in_place)
        assert install(host, "corvelagent").code in (-9, 137), (call, in_place)
        # The bundle is swapped before the service is looked at for real: killed before that, the
        # listing shows the old stamp, and after it, a restart that is due.
        due = host.path("/opt/corvel/corvelagent/etc/version").read_text() == f"{stamp}\n"
        if due:
            swapped += 1
            assert agent_status(host) == "[installed, restart due]", (call, in_place)
            checked = host.run([BIN / "corveladm", "update", "corvelagent", "--check",
                                "--channel-url", f"http://127.0.0.1:{PORT}/channels/edge.json"],
                               env={"HOME": "/root"}).ok()
            assert "  corvelagent: update available\n" in checked.out
            assert "  ~ restart\n      before: due\n" in checked.out
        else:
            assert agent_status(host).startswith("[installed 202"), (call, in_place)

        before = len(host.calls())
        rerun = install(host, "corvelagent").ok()
        assert ("  ~ restart\n      before: due\n" in rerun.out) == due, rerun.out
        assert [c["argv"] for c in restarts(host.calls()[before:])] == [
            ["restart", "site/corvelagent"]], (call, in_place)
        assert agent_status(host) == "[installed, current]"
        assert "plan: 0 to create, 0 to change" in install(host, "corvelagent").ok().out
    assert swapped >= 2 * len(reference) - 2


AGENT = [("file", "corvelagent/etc/version", "2026.07\n"),
         ("file", "corvelagent/smf/corvelagent.xml", MANIFEST)]

HOSTILE_BUNDLES = {
    "a link out, then a file through it": (
        [("symlink", "corvelagent/lib", "/etc"), ("file", "corvelagent/lib/passwd", "evil")],
        "points out of the folder"),
    "a hard link out": ([("hardlink", "corvelagent/lib", "/etc/passwd")], "does not exist"),
    "a parent component": ([("file", "corvelagent/../../etc/evil", "evil")], "escapes its tree"),
    "an absolute name": ([("file", "/etc/evil", "evil")], "has an absolute path"),
    "devices": ([("fifo", "corvelagent/pipe", ""), ("chr", "corvelagent/null", "")], None),
    "a bomb": ([("zeros", "corvelagent/lib/big", 1 << 30)], "the archive expands to more than"),
}


@pytest.mark.parametrize("case", HOSTILE_BUNDLES)
def test_a_hostile_bundle_reaches_nothing_outside(host, channel_host, case):
    extra, failure = HOSTILE_BUNDLES[case]
    passwd = host.path("/etc/passwd").read_bytes()
    agent = channel_host.artifact("corvelagent.tar.gz", tarball(extra + AGENT))
    channel_host.publish("edge", agents={"corvelagent": {"stamp": "2026.07", **agent}})
    copy_channel(host, channel_host)
    run = install(host, "corvelagent")
    if failure:
        run.fails(1, failure)
        assert not host.path("/opt/corvel/corvelagent/etc/version").exists()
    else:
        run.ok()
        assert not host.path("/opt/corvel/corvelagent/pipe").exists()
        assert not host.path("/opt/corvel/corvelagent/null").exists()
    assert host.path("/etc/passwd").read_bytes() == passwd
    assert not host.path("/etc/evil").exists()
    assert not host.listing("/tmp")


HOSTILE_PORT = 8767

# A server inside the host that answers every GET by the behaviour its path names.
HOSTILE_SERVER = """
import http.server, sys, time

SIZE = int(sys.argv[2])

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        kind = self.path.strip("/")
        if kind == "ready":
            self.send_response(204)
            self.end_headers()
            return
        if kind == "silent":
            time.sleep(120)
            return
        self.send_response(200)
        if kind == "short":
            self.send_header("Content-Length", str(SIZE))
        self.end_headers()
        if kind == "short":
            self.wfile.write(b"x" * (SIZE // 2))
            return
        while True:
            self.wfile.write(b"x" if kind == "trickle" else b"x" * 65536)
            if kind == "trickle":
                time.sleep(0.2)

http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
"""

DOWNLOAD_REPLIES = {
    "silent": "(Timeout): no response from http://127.0.0.1:8767",
    "endless": "sent more than the",
    "trickle": "(Timeout): the reply from http://127.0.0.1:8767",
    "cut short": "transfer closed with",
}


@pytest.mark.parametrize("reply", DOWNLOAD_REPLIES)
def test_an_agent_download_is_bounded(host, channel_host, reply):
    agent = channel_host.artifact("corvelagent.tar.gz", targz({"corvelagent/etc/version": "9\n"}))
    agent["url"] = f"http://127.0.0.1:{HOSTILE_PORT}/{reply.replace('cut ', '')}"
    channel_host.publish("edge", agents={"corvelagent": {"stamp": "2026.07", **agent}})
    copy_channel(host, channel_host)
    host.write("/var/tmp/hostile.py", HOSTILE_SERVER)
    server = host.spawn(["/usr/bin/python3", "/var/tmp/hostile.py", str(HOSTILE_PORT),
                         str(agent["size_bytes"])])
    asked = f"import urllib.request; urllib.request.urlopen('http://127.0.0.1:{HOSTILE_PORT}/ready')"
    try:
        for _ in range(100):
            if host.run(["/usr/bin/python3", "-c", asked]).code == 0:
                break
            time.sleep(0.05)
        url = f"http://127.0.0.1:{PORT}/channels/edge.json"
        started = time.monotonic()
        run = host.run(["/usr/bin/time", "-f", "peak-kib=%M", BIN / "corveladm", "--timeout", "2",
                        "install", "corvelagent", "--channel-url", url], env={"HOME": "/root"})
        assert time.monotonic() - started < 3.5, run
    finally:
        server.kill()
    run.fails(1, DOWNLOAD_REPLIES[reply])
    assert int(run.err.rsplit("peak-kib=", 1)[1]) < 256 << 10
    assert not host.path("/opt/corvel/corvelagent").exists()
    assert not host.listing("/tmp")
