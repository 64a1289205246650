"""`setup converge` on the headnode, in the stand-in host: the control plane it finds, the
credential it finds there, and a watch that outlasts a token and a control plane that restarts."""

import gzip
import json
import threading
import time

import pytest

from harness.program import BIN
from standins import Reply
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
    host.run(["mkdir", "-p", CONFIG.rpartition("/")[0]]).ok()  # where corveladm may lock and replace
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
    handoff = ("# corveld bootstrap root credential\n# Volatile Vesprix GZ handoff: move to approved "
               "secret storage, then remove.\nendpoint=http://192.168.250.10:8080\nusername=root\n"
               "password=one-time\n")
    host.write("/root/corvel-root-password", handoff)
    survivor.state.passwords["root"] = "not this one"
    run = converge(host)
    run.fails(4, "the server did not accept the username and password",
              "no usable root-credential handoff", f"login against {ENDPOINT}")
    assert "one-time" not in run.out + run.err

    survivor.state.passwords["root"] = "one-time"
    assert watched(converge(host))[-1] == "== converge complete: intent revision 3 at fixed point =="
    assert survivor.calls("auth_login")[-1].json["username"] == "root"
    assert host.path("/root/corvel-root-password").read_text() == handoff


def test_the_local_socket_comes_first(host, api):
    host.serve_control_plane(api)
    host.write("/root/corvel-root-password", "username=root\npassword=never read\n")
    api.replies("converge_status_view", status(("certificates", "not_applicable"), converged=True))
    lines = watched(converge(host))
    assert lines[2:] == [
        "  reconciler woken; watching its step log",
        "  certificates       not_applicable",
        "",
        "== converge complete: intent revision 3 at fixed point ==",
    ]
    assert not api.calls("auth_login")
    assert all(call.bearer is None for call in api.calls())
