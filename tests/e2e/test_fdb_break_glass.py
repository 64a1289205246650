"""fdbcli in the database's zone on this host, for when the control plane cannot answer; run in
the stand-in host, whose zlogin answers as each zone's fdbcli would."""

import json
import shlex
from pathlib import Path

import pytest
from harness.program import BIN

CORVELADM = str(BIN / "corveladm")
PROBE = str(BIN / "zone-engine-probe")
IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10"
ZONE = "5b1e3a0c-7f2d-4c55-9a7e-000000000001"
FDBCLI = ["/opt/fdb/bin/fdbcli", "-C", "/etc/fdb/fdb.cluster", "--exec"]
STATUS = (Path(__file__).parents[2] / "libs/corveld-store/infra/tests/fixtures/status_healthy.json")
HINT = "verify with: corveladm fdb status --break-glass --zone corvel-fdb0"


@pytest.fixture
def host(standin_host):
    standin_host.run("zpool create -f zones c1t0d0").ok()
    standin_host.run(f"zfs create zones/{IMAGE}").ok()
    standin_host.run(f"zfs snapshot zones/{IMAGE}@final").ok()
    standin_host.run("mkdir -p /var/run").ok()
    with standin_host.edit() as state:
        state["nictags"]["admin"] = {"local": True}
    zone = {"brand": "morlek-minimal", "uuid": ZONE, "image_uuid": IMAGE, "alias": "corvel-fdb0",
            "quota": 5, "nics": [{"nic_tag": "admin", "ip": "10.0.0.3",
                                  "netmask": "255.255.255.0", "primary": True}]}
    standin_host.guest(ZONE, "provisioned")
    standin_host.run([PROBE, "create"], input=json.dumps(zone)).ok()
    return standin_host


def corveladm(host, *words, **options):
    return host.run([CORVELADM, *words], env={"CORVELADM_API_KEY": "", "HOME": "/tmp"}, **options)


def test_status_reads_the_zone(host):
    host.zlogin(ZONE, [*FDBCLI, "'status json'"], stdout=STATUS.read_text())
    lines = corveladm(host, "fdb", "status", "--break-glass").ok().out.splitlines()
    assert lines[0] == "FoundationDB cluster: available"
    assert "  coordinator placement: evidence unavailable" in lines
    assert "fault_domain_ha" not in corveladm(host, "fdb", "status", "--break-glass", "-j").ok().json
    corveladm(host, "fdb", "status", "--break-glass", "--zone", "corvel-fdb9").fails(
        1, 'no zone with alias "corvel-fdb9" on this host')


def test_configure_fails_on_an_error_line(host):
    host.zlogin(ZONE, [*FDBCLI, "'configure double'"], stdout="  ERROR: not enough servers\n")
    run = corveladm(host, "fdb", "configure", "--redundancy", "double", "--yes")
    run.fails(1, "reported an error; run `corveladm fdb status --break-glass --zone corvel-fdb0`")
    assert run.out.splitlines() == [
        'BREAK-GLASS: will run fdbcli "configure double" in zone "corvel-fdb0", bypassing corveld.',
        "ERROR: not enough servers",
        HINT,
    ]


def test_coordinators_without_a_terminal_run_nothing(host):
    run = corveladm(host, "fdb", "coordinators", "10.0.0.3:4500", "10.0.0.4:4500:tls")
    run.fails(2, "pass --yes to confirm")
    assert not host.calls("zlogin")
    host.zlogin(ZONE, [*FDBCLI, "'coordinators 10.0.0.3:4500 10.0.0.4:4500:tls'"],
                stdout="Coordination state changed\n")
    run = corveladm(host, "fdb", "coordinators", "10.0.0.3:4500", "10.0.0.4:4500:tls", "--yes")
    assert run.ok().out.splitlines()[1:] == ["Coordination state changed", HINT]


def test_a_declined_prompt_at_a_terminal_runs_nothing(host):
    # The host has no terminal of its own: script(1) gives the program one, and types the answer.
    line = f"{shlex.quote(CORVELADM)} fdb configure --redundancy double"
    run = host.run(["script", "-qec", line, "/dev/null"], input="n\n",
                   env={"CORVELADM_API_KEY": "", "HOME": "/tmp"})
    assert run.ok().out.splitlines()[-1] == "Proceed? [y/N] aborted"
    assert not host.calls("zlogin")


def test_a_hanging_fdbcli_ends_within_its_bound(host):
    host.fail("zlogin", prefix=[ZONE], sleep=30, code=0)
    run = host.run([CORVELADM, "fdb", "configure", "--redundancy", "single", "--yes"],
                   env={"CORVELADM_FDBCLI_TIMEOUT_SECS": "1", "HOME": "/tmp"})
    run.fails(1, "did not end within 1s and was stopped")
    assert run.out.splitlines()[-1] == HINT
    assert run.seconds < 20


def peak_kib(host, words, env):
    """Runs corveladm under GNU time; gives the outcome and its largest resident size."""
    run = host.run(["/usr/bin/time", "-o", "/tmp/peak", "-f", "%M", CORVELADM, *words],
                   env={"CORVELADM_API_KEY": "", "HOME": "/tmp", **env})
    return run, int(host.path("/tmp/peak").read_text().split()[-1])


@pytest.mark.parametrize("repeat", [0, 300], ids=["endless", "300-MB"])
def test_a_flood_of_output_is_stopped_at_its_cap(host, repeat):
    host.fail("zlogin", prefix=[ZONE], stdout="x" * (1 << 20), repeat=repeat, code=0)
    run, peak = peak_kib(host, ["fdb", "status", "--break-glass"],
                         {"CORVELADM_FDBCLI_TIMEOUT_SECS": "60"})
    assert run.code == 1
    assert "printed more than 8388608 bytes and was stopped" in run.err
    assert peak < 256 * 1024
    assert run.seconds < 30


def test_a_failing_fdbcli_shows_only_the_tail_of_its_errors(host):
    host.fail("zlogin", prefix=[ZONE], stderr="noise\n" * 500_000 + "ERROR: the last word\n")
    run, peak = peak_kib(host, ["fdb", "configure", "--redundancy", "single", "--yes"], {})
    run.fails(1, "exited exit status: 1: …")
    assert run.err.rstrip().endswith("ERROR: the last word")
    assert len(run.err) < 4096
    assert peak < 256 * 1024
