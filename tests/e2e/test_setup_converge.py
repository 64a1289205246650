"""`setup converge` on the headnode, in the stand-in host: the control plane it finds, the
credential it finds there, a watch that outlasts a token and a control plane that restarts, and the
image-dir channel that it publishes for a reconciler that cannot see this machine."""

import gzip
import json
import subprocess
import threading
import time

import pytest

from harness.program import BIN
from standins import Reply
from standins.admin.channel import channel_key
from standins.admin.intent import commit_intent
from standins.admin.intent_bootstrap import digest
from standins.admin.settings import add_setting
from standins.object_store import ObjectStore
from standins.tokens import issue_tokens

CORVELADM = str(BIN / "corveladm")
IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
# The replacement corveld of a poc plan's founder pivot.
SURVIVOR = "192.168.250.4"
ENDPOINT = f"http://{SURVIVOR}:8080"
CONFIG = "/root/.config/corvel/corveladm/config.json"
WATCH_HEADING = ["", f"== converge: trigger + watch via {ENDPOINT} =="]


@pytest.fixture
def host(standin_host):
    """A headnode whose zone image and agent lie in /root/images."""
    standin_host.run("zpool create -f zones c1t0d0").ok()
    standin_host.run("mkdir -p /var/run /root/images").ok()
    with standin_host.edit() as state:
        state["nictags"]["corvel0"] = {"local": True}
    manifest = {"name": "corvel-platform", "uuid": IMAGE, "version": "20260101",
                "tags": {"data_format_version": 1}}
    standin_host.write("/root/images/corvel-platform.json", json.dumps(manifest))
    standin_host.write("/root/images/corvel-platform.zfs.gz", gzip.compress(b"root"))
    standin_host.write("/root/images/corvelagent-20260101.tar.gz", gzip.compress(b"agent"))
    return standin_host


@pytest.fixture
def survivor(host, api):
    """The control plane, at the address where the pivot leaves it."""
    assert host.reach(api, address=SURVIVOR, port=8080) == ENDPOINT
    return api


def converge(host, *more):
    return host.run([CORVELADM, "setup", "converge", "--image-dir", "/root/images", *more],
                    env={"HOME": "/root"}, timeout=120)


def sign_in(host, api, **lives):
    """A stored session for the survivor, as `corveladm login` leaves it."""
    tokens = {"provider": {"kind": "corveld"}, **issue_tokens(api, **lives)}
    # Made inside, so that corveladm may lock and replace the file.
    host.run(["mkdir", "-p", CONFIG.rpartition("/")[0]]).ok()
    host.write(CONFIG, json.dumps({"endpoint": ENDPOINT, "tokens": tokens}))
    return tokens


def status(*steps, converged=False):
    return {"enabled": True, "converged": converged, "revision": 3,
            "steps": [{"name": name, "state": state} for name, state in steps]}


def watched(run):
    """What the run printed from the watch heading on."""
    lines = run.ok().lines
    return lines[lines.index(WATCH_HEADING[1]) - 1:]


def test_the_watch_rides_out_a_refused_token_and_a_restart(host, survivor):
    tokens = sign_in(host, survivor)
    socket = host.fake / "reach" / "1.sock"
    polls = []

    def answer(call):
        polls.append(time.monotonic())
        if len(polls) == 2:
            # The access token runs out: the server refuses it, and the stored one is stale too.
            survivor.tokens.discard(tokens["access_token"])
            stale = {**tokens, "access_expires_at": "2020-01-01T00:00:00Z"}
            host.write(CONFIG, json.dumps({"endpoint": ENDPOINT, "tokens": stale}))
        if len(polls) == 3:
            # corveld restarts: it drops its connections, and for five seconds nothing answers.
            socket.rename(socket.with_suffix(".down"))
            threading.Timer(5, lambda: socket.with_suffix(".down").rename(socket)).start()
            return Reply(status(("dns-zone", "in_flight")), 200, {"connection": "close"})
        if len(polls) < 6:
            return status(("dns-zone", "in_flight"))
        return status(("dns-zone", "satisfied"), converged=True)

    survivor.on("converge_status_view", answer)
    run = converge(host)

    assert watched(run) == [
        *WATCH_HEADING,
        "  reconciler woken; watching its step log",
        "  dns-zone           in_flight",
        "  operator token renewed mid-watch",
        "  dns-zone           satisfied",
        "",
        "== converge complete: intent revision 3 at fixed point ==",
    ]
    assert len(survivor.calls("converge_wake")) == 1
    assert not survivor.calls("config_view")  # an image-dir cluster records no upstream
    renewed = json.loads(host.path(CONFIG).read_text())["tokens"]["access_token"]
    assert renewed != tokens["access_token"]
    assert survivor.calls("converge_status_view")[-1].bearer == renewed
    # The polls that found nobody were tried again every two seconds, silently.
    assert polls[3] - polls[2] > 5
    assert "not answering" not in run.err


def test_without_a_session_the_root_handoff_signs_in(host, survivor):
    survivor.replies("converge_status_view", status(converged=True))
    run = converge(host)
    run.fails(1, f"no usable credential for {ENDPOINT} — log in first (`corveladm configure "
                 f"--endpoint {ENDPOINT}`); if bootstrap never completed on this deployment",
              "no local corveld socket on this host, no stored corveladm session, and no usable "
              "root-credential handoff", "no readable root-credential handoff",
              "read /root/corvel-root-password")
    assert not survivor.calls("converge_wake")

    # Written for the founder, before the pivot; the login goes to the survivor all the same.
    handoff = ("# corveld bootstrap root credential\n"
               "# Volatile Vesprix GZ handoff: move to approved secret storage, then remove.\n"
               "endpoint=http://192.168.250.10:8080\nusername=root\npassword=one-time\n")
    host.write("/root/corvel-root-password", handoff)
    survivor.state.passwords["root"] = "not this one"
    run = converge(host)
    run.fails(4, "the server did not accept the username and password",
              "no usable root-credential handoff", f"login against {ENDPOINT}")
    assert "one-time" not in run.out + run.err

    # The operator's configuration, signed out, still names the founder: it follows the survivor.
    host.run(["mkdir", "-p", CONFIG.rpartition("/")[0]]).ok()
    host.write(CONFIG, json.dumps({"endpoint": "http://192.168.250.10:8080"}))
    survivor.state.passwords["root"] = "one-time"
    lines = watched(converge(host))
    assert lines[2] == f"re-pointed corveladm config: http://192.168.250.10:8080 → {ENDPOINT}"
    assert lines[-1] == "== converge complete: intent revision 3 at fixed point =="
    assert json.loads(host.path(CONFIG).read_text())["endpoint"] == ENDPOINT
    assert survivor.calls("auth_login")[-1].json["username"] == "root"
    assert host.path("/root/corvel-root-password").read_text() == handoff


def test_the_local_socket_comes_first(host, api):
    host.serve_control_plane(api)
    host.write("/root/corvel-root-password", "username=root\npassword=never read\n")
    api.replies("converge_status_view", status(("certificates", "not_applicable"), converged=True))
    # A configuration that cannot be read is only warned of.
    host.run(["mkdir", "-p", CONFIG.rpartition("/")[0]]).ok()
    host.write(CONFIG, "{")
    lines = watched(converge(host))
    assert lines[2].startswith("WARNING: could not re-point corveladm config: ")
    assert lines[3:] == [
        "  reconciler woken; watching its step log",
        "  certificates       not_applicable",
        "",
        "== converge complete: intent revision 3 at fixed point ==",
    ]
    assert not api.calls("auth_login")
    assert all(call.bearer is None for call in api.calls())


# The single-node example: corveld at the first address of the infra range, its object store at
# the third.
EXAMPLE = BIN.parents[2] / "examples/single-node"
CORVELD = "10.99.99.11"
DORVAD = "10.99.99.13"
DORVAD_ZONE = "5b1e3a0c-7f2d-4c55-9a7e-000000000013"


def dorvad_zone(host):
    """The object store's first zone, with the credentials it runs with."""
    host.run(f"zfs create zones/{IMAGE}").ok()
    host.run(f"zfs snapshot zones/{IMAGE}@final").ok()
    payload = {"brand": "morlek-minimal", "uuid": DORVAD_ZONE, "image_uuid": IMAGE,
               "alias": "corvel-dorvad0", "quota": 5,
               "nics": [{"nic_tag": "corvel0", "ip": DORVAD, "netmask": "255.255.255.0",
                         "primary": True}]}
    host.guest(DORVAD_ZONE, "provisioned")
    host.run([str(BIN / "zone-engine-probe"), "create"], input=json.dumps(payload)).ok()
    host.zlogin(DORVAD_ZONE, ["cat", "/data/etc/dorvad/cap-token.key"], stdout="key\n")
    host.zlogin(DORVAD_ZONE, ["cat", "/data/etc/dorvad/secrets.env"],
                stdout="DORVAD_ADMIN_TOKEN=live-admin\nDORVAD_ROOT_ACCESS_KEY_ID=AKIALIVE\n"
                       "DORVAD_ROOT_SECRET_ACCESS_KEY=live-secret\n")


def test_an_image_dir_channel_is_published_when_the_reconciler_waits_for_it(host, api, standin,
                                                                            tmp_path):
    answers = json.loads((EXAMPLE / "answers.json").read_text())
    for name in ("answers", "facts"):
        host.write(f"/root/{name}.json", (EXAMPLE / f"{name}.json").read_text())
    host.write("/root/images/install.sh", "#!/bin/sh\necho installing\n")
    host.write("/root/images/corveladm-20260101.tar.gz", gzip.compress(b"program"))
    dorvad_zone(host)

    url = host.reach(api, address=CORVELD, port=8080)
    bucket = ObjectStore(standin())
    host.reach(bucket.service, address=DORVAD, port=7443)
    tokens = {"provider": {"kind": "corveld"}, **issue_tokens(api)}
    host.run(["mkdir", "-p", CONFIG.rpartition("/")[0]]).ok()
    host.write(CONFIG, json.dumps({"endpoint": url, "tokens": tokens}))

    def reconcile(call):
        published = "channel/channels/dc.json" in bucket.objects
        return status(("channel-publish", "satisfied" if published else "blocked"),
                      converged=published)

    api.on("converge_status_view", reconcile)
    line = [CORVELADM, "setup", "converge", "--answers", "/root/answers.json", "--facts",
            "/root/facts.json", "--image-dir", "/root/images"]

    # Committed from other answers: converge refuses, and wakes nothing.
    other = commit_intent(api, {**answers, "config_version": "0.2"})
    host.run(line, env={"HOME": "/root"}).fails(
        1, f"the committed cluster intent (revision 1, fingerprint {other['answers_fingerprint']}) "
        "does not match this answers document (fingerprint art-lair-void-81); converge refuses on "
        "drift")
    assert not api.calls("converge_wake") and not bucket.written

    commit_intent(api, answers, answers_hash=digest(answers))
    run = host.run(line, env={"HOME": "/root"}, timeout=120)
    lines = run.ok().lines
    watch = lines[lines.index(f"== converge: trigger + watch via {url} =="):]
    fingerprint = api.one("ClusterIntent", revision=2)["answers_fingerprint"]
    assert watch[1:4] == [
        f"  committed cluster intent revision 2 ({fingerprint}) matches this answers document",
        "  reconciler woken; watching its step log",
        "  channel-publish    blocked",
    ]
    assert "  publishing the image-dir channel from this machine (corveld cannot see it)" in watch
    assert watch[-3:] == ["  channel-publish    satisfied", "",
                          "== converge complete: intent revision 3 at fixed point =="]
    assert len(api.calls("converge_wake")) == 2

    # Signed with the cluster's key, as an independent verifier sees it, with the live credentials.
    manifest = bucket.objects["channel/channels/dc.json"]
    (tmp_path / "dc.json").write_bytes(manifest)
    (tmp_path / "dc.json.minisig").write_bytes(bucket.objects["channel/channels/dc.json.minisig"])
    subprocess.run(["minisign", "-V", "-p", channel_key(api) / "key.pub", "-m",
                    tmp_path / "dc.json"], check=True, capture_output=True)
    assert json.loads(manifest)["channel"] == "dc"
    assert all(call.query["X-Amz-Credential"].startswith("AKIALIVE/")
               for call in bucket.service.calls("put"))
    assert "live-secret" not in run.out + run.err


def test_without_an_image_dir_the_cluster_records_its_upstream_channel(host, survivor,
                                                                       channel_host):
    # The build's signed channel, served inside the host.
    channel_host.url = "http://127.0.0.1:8088"
    image = {"stamp": "20260101", "uuid": IMAGE, "data_format_version": 1,
             "data_format_min_read": 1,
             **channel_host.artifact("platform.zfs.gz", gzip.compress(b"root")),
             "manifest_url": channel_host.artifact("platform.json", b"{}")["url"]}
    image["content_url"] = image.pop("url")
    upstream = channel_host.publish("edge", images={"corvel-platform": image})
    for path in channel_host.root.rglob("*"):
        if path.is_file():
            host.write(f"/var/tmp/channel/{path.relative_to(channel_host.root)}", path.read_bytes())
    host.serve("/var/tmp/channel", 8088, "/channels/edge.json")
    sign_in(host, survivor)
    setting = add_setting(survivor, "channel.upstream_url", None)
    line = [CORVELADM, "setup", "converge", "--channel-url", upstream]

    # Recording it fails: nothing is woken.
    survivor.fail("config_update", 503, "store unavailable", times=1)
    host.run(line, env={"HOME": "/root"}).fails(1, "set config key channel.upstream_url",
                                                "store unavailable")
    assert not survivor.calls("converge_wake")

    survivor.replies("converge_status_view", status(converged=True))
    lines = watched(host.run(line, env={"HOME": "/root"}, timeout=120))
    assert lines[2:4] == [f"  seeded channel.upstream_url = {upstream}",
                          "  reconciler woken; watching its step log"]
    assert setting["value"] == upstream

    # An operator's choice stays.
    setting["value"] = "https://mirror.example/channels/edge.json"
    survivor.forget_calls()
    assert "seeded" not in host.run(line, env={"HOME": "/root"}, timeout=120).ok().out
    assert not survivor.calls("config_update")
