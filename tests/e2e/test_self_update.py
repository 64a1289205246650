"""self-update: the channel road, a local folder, the API gate, the swap and the rollback."""

import os
import re
import socket
import subprocess
import time

import pytest

from harness.program import BIN
from standins.admin.settings import add_setting
from standins.channel_host import TARGET, candidate, tarball

OLD = "#!/bin/sh\necho old\n"


@pytest.fixture
def install_dir(cli):
    folder = cli.home / "opt"
    folder.mkdir()
    program = folder / "corveladm"
    program.write_text(OLD)
    program.chmod(0o755)
    return folder


def publish_build(host, stamp="2026.02", program=None, **manifest):
    return host.publish("edge", corveladm={TARGET: host.cli_build(stamp, program)}, **manifest)


def test_swaps_in_the_channel_build_and_keeps_the_old_one(cli, channel_host, install_dir):
    url = publish_build(channel_host)
    run = cli("self-update --channel-url", url, "--install-dir", install_dir).ok()
    assert run.lines[:2] == ["installed: unstamped", f"candidate: 2026.02 ({_size(channel_host)} bytes)"]
    assert f"corveladm updated at {install_dir}/corveladm" in run.lines
    assert (install_dir / "corveladm").read_text() == candidate()
    assert (install_dir / "corveladm.prev").read_text() == OLD
    assert os.access(install_dir / "corveladm", os.X_OK)
    assert not (install_dir / "corveladm.new").exists()


def _size(host):
    return (host.root / "artifacts/corveladm-2026.02.tar.gz").stat().st_size


@pytest.mark.parametrize("document", ["manifest", "signature"])
def test_one_changed_byte_is_refused_before_anything_is_read(cli, channel_host, install_dir, document):
    url = publish_build(channel_host)
    path = channel_host.root / "channels/edge.json"
    path = path if document == "manifest" else path.with_name("edge.json.minisig")
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 1
    path.write_bytes(bytes(data))

    cli("self-update --channel-url", url, "--install-dir", install_dir).fails(
        1, "channel signature did NOT verify against the publisher pubkey"
    )
    assert not any("artifacts" in asked for asked in channel_host.requests)
    assert (install_dir / "corveladm").read_text() == OLD


def test_a_tarball_that_is_not_the_one_named_is_not_installed(cli, channel_host, install_dir):
    url = publish_build(channel_host)
    # Of the size that the manifest gives, which a download is held to.
    path = channel_host.root / "artifacts/corveladm-2026.02.tar.gz"
    other = tarball({"corveladm": "x"})
    path.write_bytes(other.ljust(path.stat().st_size, b"\0")[: path.stat().st_size])
    cli("self-update --channel-url", url, "--install-dir", install_dir).fails(
        1, "downloaded tarball sha256 does NOT match channel manifest"
    )
    assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]


def test_check_reports_and_fails_when_the_builds_differ(cli, channel_host, install_dir):
    url = publish_build(channel_host)
    run = cli("self-update --check --channel-url", url, "--install-dir", install_dir)
    run.fails(1, "corveladm is outdated (installed unstamped, candidate 2026.02)")
    assert "installed: unstamped" in run.out
    assert not any("artifacts" in asked for asked in channel_host.requests)


def test_a_manifest_without_this_platform_fails_before_it_prints(cli, channel_host, install_dir):
    url = channel_host.publish("edge", corveladm={"aarch64-unknown-illumos": channel_host.cli_build("1")})
    run = cli("self-update --channel-url", url, "--install-dir", install_dir)
    run.fails(1, f"channel has no corveladm entry for target {TARGET}")
    assert "installed:" not in run.out


def test_a_build_that_corveld_does_not_serve_waits_for_force(cli, api, channel_host, install_dir):
    # An unreachable corveld cannot say that it serves the build either.
    url = publish_build(channel_host, program=candidate(admin="2099010100.0.0"))
    refused = cli("self-update --channel-url", url, "--install-dir", install_dir)
    refused.fails(1, "the candidate speaks admin API 2099010100.0.0, which the running corveld "
                  "does not serve yet. Update corveld first")
    assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]

    forced = cli("self-update --force --channel-url", url, "--install-dir", install_dir).ok()
    assert "warning: the candidate speaks admin API 2099010100.0.0" in forced.out
    assert "swapping it anyway (--force)" in forced.out
    assert (install_dir / "corveladm").read_text() != OLD

    unreachable = cli("self-update --endpoint http://127.0.0.1:9 --channel-url", url,
                      "--install-dir", install_dir)
    unreachable.fails(1, "could not ask corveld whether it serves admin API 2099010100.0.0: GET")

    api.served_api_versions.add("2099010100.0.0")
    (install_dir / "corveladm").write_text(OLD)
    cli("self-update --channel-url", url, "--install-dir", install_dir).ok()


def test_without_a_control_plane_the_candidate_goes_in_unchecked(cli, channel_host, install_dir):
    url = publish_build(channel_host, program=candidate(admin="2099010100.0.0"))
    cli.sign_out()
    run = cli("self-update --channel-url", url, "--install-dir", install_dir).ok()
    assert run.lines[0].startswith("warning: no corveld to check the candidate against (")
    assert "not checking its API version" in run.lines[0]


def test_two_rollbacks_restore_the_first_state(cli, channel_host, install_dir):
    cli("self-update --channel-url", publish_build(channel_host), "--install-dir", install_dir).ok()
    first = {p.name: p.read_text() for p in install_dir.iterdir() if p.name != "corveladm.lock"}

    run = cli("self-update --rollback --install-dir", install_dir).ok()
    assert run.lines == [
        f"rolled back {install_dir}/corveladm to the previous build",
        f"the replaced binary is now {install_dir}/corveladm.prev",
    ]
    assert (install_dir / "corveladm").read_text() == OLD
    cli("self-update --rollback --install-dir", install_dir).ok()
    assert {p.name: p.read_text() for p in install_dir.iterdir() if p.name != "corveladm.lock"} == first


def test_a_rollback_needs_a_previous_build(cli, install_dir):
    cli("self-update --rollback --install-dir", install_dir).fails(
        1, f"no {install_dir}/corveladm.prev to roll back to"
    )
    assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]


def test_the_next_run_removes_what_killed_runs_left(cli, channel_host, install_dir):
    tmp = cli.home / "tmp"
    abandoned, fresh, other = (tmp / name for name in (
        "corveladm-update-abc123", "corveladm-update-new456", "corvel-keep78"))
    for folder in (abandoned, fresh, other):
        (folder / "corveladm").mkdir(parents=True)
    hour_ago = time.time() - 3600
    for folder in (abandoned, other):
        os.utime(folder, (hour_ago, hour_ago))
    (install_dir / "corveladm.new").write_text("half a build")

    url = publish_build(channel_host)
    cli("self-update --channel-url", url, "--install-dir", install_dir).ok()
    assert sorted(p.name for p in tmp.iterdir()) == [other.name, fresh.name]
    assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm", "corveladm.prev"]

    (install_dir / "corveladm.new").write_text("half a build")
    cli("self-update --check --channel-url", url, "--install-dir", install_dir).fails(1)
    assert not (install_dir / "corveladm.new").exists()


@pytest.mark.parametrize("special", ["a FIFO without a writer", "a device"])
def test_a_local_candidate_that_is_not_a_regular_file_is_refused_at_once(cli, install_dir,
                                                                         special):
    images = cli.home / "images"
    images.mkdir()
    found = images / "corveladm-9.tar.gz"
    if special == "a device":
        found.symlink_to("/dev/zero")
    else:
        os.mkfifo(found)
    run = cli("self-update --image-dir", images, "--install-dir", install_dir, timeout=10)
    run.fails(1, f"open {found}", "it is not a regular file")
    assert (install_dir / "corveladm").read_text() == OLD


def test_a_local_folder_gives_its_greatest_stamp_byte_by_byte(cli, api, install_dir):
    images = cli.home / "images"
    images.mkdir()
    for stamp in ("10", "9"):
        (images / f"corveladm-{stamp}.tar.gz").write_bytes(
            tarball({"corveladm": candidate(body=f"echo {stamp}\n")})
        )
    (images / "corveladm-99.tar.gz.part").write_text("")
    run = cli("self-update --image-dir", images, "--install-dir", install_dir).ok()
    assert run.lines[1] == f"candidate: 9 ({images}/corveladm-9.tar.gz)"
    assert (install_dir / "corveladm").read_text().endswith("echo 9\n")
    assert not api.calls()

    (images / "corveladm-unstamped.tar.gz").write_bytes(tarball({"corveladm": "x"}))
    assert "already up to date" in cli("self-update --image-dir", images).ok().lines


def test_a_tarball_without_the_program_at_its_top_changes_nothing(cli, install_dir):
    images = cli.home / "images"
    images.mkdir()
    (images / "corveladm-1.tar.gz").write_bytes(tarball({"bin/corveladm": candidate()}))
    cli("self-update --image-dir", images, "--install-dir", install_dir).fails(
        1, "tarball did not contain a `corveladm` binary at the top level"
    )
    assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]


def test_the_in_cluster_channel_is_signed_by_the_cluster(cli, api, channel_host, install_dir):
    from standins.admin.channel import sign_with_channel_key

    api.reply("image_object_store_view", {"endpoint": channel_host.url + "/", "bucket": "images",
                                          "configured": True})
    add_setting(api, "channel.upstream_url", None)
    build = channel_host.cli_build("2026.03")
    path = "images/channel/channels/dc.json"
    manifest = channel_host.publish("dc", corveladm={TARGET: build})
    text = (channel_host.root / "channels/dc.json").read_bytes()
    channel_host.put(path, text, signed=False)
    (channel_host.root / f"{path}.minisig").write_text(sign_with_channel_key(api, text))

    run = cli("self-update --in-cluster --install-dir", install_dir).ok()
    assert run.lines[0] == f"using in-cluster channel {channel_host.url}/{path}"
    assert (install_dir / "corveladm").read_text() == candidate()
    assert manifest  # the publisher's copy is not what was read
    assert not any(asked == "/channels/dc.json" for asked in channel_host.requests)


def test_the_cluster_channel_is_the_default(cli, api, channel_host, install_dir):
    add_setting(api, "channel.upstream_url", f"  {publish_build(channel_host)}  ")
    run = cli("self-update --check --install-dir", install_dir)
    assert run.out.startswith("channel edge (from channel.upstream_url)\n")
    assert "installed: unstamped" in run.out


@pytest.mark.parametrize(
    "flags, message",
    [
        ("--revision ../x --channel edge", "--revision ../x"),
        ("--revision r1 --channel-url https://h/c.JSON", "ends in \".json\""),
    ],
)
def test_a_revision_must_be_one_segment_of_a_manifest_url(cli, flags, message):
    cli("self-update", *flags.split()).fails(1, message)


def test_no_channel_anywhere_is_an_error(cli, api):
    add_setting(api, "channel.upstream_url", "")
    cli("self-update --check").fails(1, "no release channel: pass `--channel stable`")


def killed_at_each_file_call(cli, install_dir, words, prepare, programs):
    """Runs the command once for each of its calls that touch the install folder, killed at that
    call; each time, a program of `programs` must be under the name. Gives the number of calls."""
    paths = [install_dir / name for name in ("", *FILES)]
    strace = ["strace", "-f", "-qq", *(f"-P{path}" for path in paths)]
    argv = [BIN / "corveladm", *map(str, words)]
    # LeakSanitizer cannot work under ptrace; the program's leaks are checked in the other tests.
    env = cli.environment()
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))

    prepare()
    log = cli.home / "calls"
    subprocess.run([*strace, "-o", log, *argv], env=env, check=True, capture_output=True)
    calls = [re.match(r"(?:\d+ +)?(\w+)\(", line) for line in log.read_text().splitlines()]
    names = [call[1] for call in calls if call]

    for index, name in enumerate(names):
        prepare()
        nth = names[: index + 1].count(name)
        killed = subprocess.run(
            [*strace, "-o", "/dev/null", f"-einject={name}:signal=KILL:when={nth}", *argv],
            env=env, capture_output=True,
        )
        where = f"killed at {name} #{nth}"
        assert killed.returncode != 0, where
        program = install_dir / "corveladm"
        assert os.access(program, os.X_OK), f"no program after it was {where}"
        assert program.read_text() in programs, where
    return names


FILES = ("corveladm", "corveladm.new", "corveladm.prev", "corveladm.rollback", "corveladm.lock")


def test_a_swap_killed_at_any_file_call_leaves_a_runnable_program(cli, channel_host, install_dir):
    url = publish_build(channel_host)

    def prepare():
        (install_dir / "corveladm").write_text(OLD)
        for leftover in ("corveladm.prev", "corveladm.new"):
            (install_dir / leftover).unlink(missing_ok=True)

    words = ["self-update", "--channel-url", url, "--install-dir", install_dir]
    calls = killed_at_each_file_call(cli, install_dir, words, prepare, (OLD, candidate()))
    assert {"linkat", "renameat", "fsync"} <= set(calls), calls


def test_a_rollback_killed_at_any_file_call_leaves_a_runnable_program(cli, install_dir):
    def prepare():
        for name, text in (("corveladm", OLD), ("corveladm.prev", candidate())):
            (install_dir / name).write_text(text)
            (install_dir / name).chmod(0o755)
        (install_dir / "corveladm.rollback").unlink(missing_ok=True)

    words = ["self-update", "--rollback", "--install-dir", install_dir]
    calls = killed_at_each_file_call(cli, install_dir, words, prepare, (OLD, candidate()))
    assert calls.count("renameat") == 2, calls


@pytest.fixture
def independent_server(channel_host):
    """`openssl s_server` serving the channel host's tree, under a certificate of the same
    authority; the channel's URLs then name it."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    server = subprocess.Popen(
        ["openssl", "s_server", "-quiet", "-WWW", "-accept", f"127.0.0.1:{port}",
         "-cert", channel_host.authority.server_identity],
        cwd=channel_host.root, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
    )
    for _ in range(100):
        with socket.socket() as client:
            if client.connect_ex(("127.0.0.1", port)) == 0:
                break
        time.sleep(0.05)
    channel_host.url = f"https://127.0.0.1:{port}"
    yield channel_host
    server.terminate()
    server.wait()


def test_a_channel_that_an_independent_server_serves(cli, independent_server, install_dir):
    url = publish_build(independent_server)
    assert "=== corveladm ===" in cli("install --list --channel-url", url).ok().out
    cli("self-update --channel-url", url, "--install-dir", install_dir).ok()
    assert (install_dir / "corveladm").read_text() == candidate()


@pytest.mark.parametrize(
    "body, refusal",
    [
        ('echo "error: unrecognized subcommand \'api-version\'" >&2; exit 2', None),
        ('echo "error: unrecognized subcommand" >&2; exit 1', "api-version failed (exit status: 1): error"),
        ('echo " no such command " >&2; exit 2', "api-version failed (exit status: 2): no such command"),
        ("kill -9 $$", "api-version failed (signal: 9"),
        ("echo '{}'", "read the API versions"),
        ('echo \'{"admin":"2026111700.0.0"} {}\'', "read the API versions"),
    ],
)
def test_what_a_candidate_says_of_its_api(cli, channel_host, install_dir, body, refusal):
    url = publish_build(channel_host, program=candidate(body=body + "\n"))
    run = cli("self-update --channel-url", url, "--install-dir", install_dir)
    if refusal is None:
        run.ok()  # a build older than the command is not checked
    else:
        run.fails(1, refusal)
        assert sorted(p.name for p in install_dir.iterdir()) == ["corveladm"]


def test_an_answer_that_says_neither_is_no_answer(cli, api, channel_host, install_dir):
    url = publish_build(channel_host, program=candidate(admin="2099010100.0.0"))
    api.served_api_versions.add("2099010100.0.0")
    api.reply("health_view", {"message": "down", "request_id": "r"}, status=503)
    run = cli("self-update --channel-url", url, "--install-dir", install_dir)
    run.fails(1, "corveld answered 503 Service Unavailable to GET")
    assert "which does not say whether it serves admin API 2099010100.0.0" in run.err
