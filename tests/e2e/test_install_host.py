"""install NAME on the stand-in host: an agent with its service, and a zone image, from a signed
channel that a server inside the host serves."""

import gzip
import hashlib
import io
import json
import tarfile

import pytest

from harness.program import BIN

PORT = 8766
IMAGE = "5b1e7c2a-0000-4000-8000-0000000000aa"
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
    for path in channel_host.root.rglob("*"):
        if path.is_file():
            standin_host.write(f"/var/tmp/channel/{path.relative_to(channel_host.root)}",
                               path.read_bytes())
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


def test_nothing_is_installed_that_the_channel_does_not_name(host):
    install(host, "Corvelagent").fails(1, "no image or agent named `Corvelagent` in channel")
    install(host, "corvelagent", "--stamp", "2026.05").fails(
        1, "channel currently points at stamp `2026.06` but --stamp asked for `2026.05`"
    )
    install(host).fails(1, "usage: corveladm install <name> | corveladm install --list")
    assert not host.calls("pelvo") and not host.path("/opt/corvel/corvelagent").exists()
