"""identity silo-trust on the stand-in host: the corveld zone's metadata read, bound and refused."""

import json

import pytest

from harness.program import BIN

CORVELADM = str(BIN / "corveladm")
ZONE = "6c1d2e3f-0000-4000-8000-0000000000c1"
S1 = "11111111-1111-4111-8111-111111111111"
S2 = "22222222-2222-4222-8222-222222222222"
R1 = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"
R2 = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"
KEY = "corvel:duzazadov_silo_realms"


def corveladm(host, line):
    return host.run([CORVELADM, *line.split()], env={"HOME": "/root"})


@pytest.fixture
def host(standin_host):
    standin_host.add_disk("c1t0d0")
    standin_host.run("zpool create -f zones c1t0d0").ok()
    standin_host.configure_zone(ZONE, "corvel-corveld1")
    return standin_host


def metadata(host, **customer):
    host.run(["/bin/mkdir", "-p", f"/zones/{ZONE}/config"]).ok()
    host.write(f"/zones/{ZONE}/config/metadata.json",
               json.dumps({"customer_metadata": customer, "internal_metadata": {"x": "y"}}))


def test_list_shows_bindings_and_refusals(host):
    metadata(host, **{KEY: f"{S1}={R1}, nonsense"})
    out = corveladm(host, "identity silo-trust list")
    print(out.err)
    assert out.code == 0
    assert out.out == "\n".join([
        "silo realms the corveld zone is configured to trust:",
        f"   silo {S1}  realm {R1}",
        '   nonsense  REFUSED: "nonsense" is not silo_uuid=realm_uuid',
        "",
        "corveld stops at start on a refused entry, which takes the control plane",
        "with it. Correct it before the corveld zone restarts.",
        "",
        "corvel:duzazadov_issuer_url is empty on that zone, so corveld ignores this whole list",
        "and says nothing about it. Nothing here works until the issuer is set.",
        "",
    ])


def stored(host):
    return json.loads(host.path(f"/zones/{ZONE}/config/metadata.json").read_text())


def test_two_sets_started_together_keep_both_bindings(host):
    metadata(host, **{"corvel:duzazadov_issuer_url": "https://id.example"})
    lock = f"/var/run/vm.{ZONE}.config.lockfile"
    hold = f"import fcntl, time; f = open({lock!r}, 'a'); fcntl.flock(f, fcntl.LOCK_EX); time.sleep(600)"
    holder = host.spawn(["/usr/bin/python3", "-c", hold])
    sets = [host.spawn([CORVELADM, *f"identity silo-trust set --silo {s} --realm {r}".split()],
                       env={"HOME": "/root"}) for s, r in [(S1, R1), (S2, R2)]]
    # Both wait on the lock before either has read the zone.
    for _ in range(400):
        if host.run(["/bin/cat", "/proc/locks"]).out.count("->") == 2:
            break
        host.run(["/bin/sleep", "0.05"])
    else:
        pytest.fail("the two commands never waited on the zone lock")
    holder.kill()
    outcomes = [s.wait() for s in sets]
    assert [o.code for o in outcomes] == [0, 0], [o.err for o in outcomes]
    realms = stored(host)["customer_metadata"][KEY].split(",")
    assert sorted(realms) == sorted([f"{S1}={R1}", f"{S2}={R2}"])


def test_set_writes_the_key_alone_owner_only_and_says_the_zone_must_restart(host):
    metadata(host, **{KEY: f"{S2}={R2}", "other": "kept"})
    out = corveladm(host, f"identity silo-trust set --silo {S1} --realm {R1}")
    assert out.code == 0, out.err
    assert out.out.splitlines()[:3] == [f"{KEY} now reads:", f"   {S2}={R2},{S1}={R1}", ""]
    assert "only after the corveld zone restarts" in out.out
    assert stored(host) == {"customer_metadata": {KEY: f"{S2}={R2},{S1}={R1}", "other": "kept"},
                            "internal_metadata": {"x": "y"}}
    assert host.path(f"/zones/{ZONE}/config/metadata.json").stat().st_mode & 0o777 == 0o600

    again = corveladm(host, f"identity silo-trust set --silo {S1} --realm {R1}")
    assert again.code == 0 and again.out.startswith(f"{KEY} already read this; nothing was written:")


@pytest.mark.parametrize("stored_value, message", [
    (f"{S2}={R2},broken", f'{KEY} already holds "broken", and writing that back would stop corveld'),
    (f"{S2}={R1}", f"realm {R1} would be bound to silo {S2} and to silo {S1}."),
])
def test_a_refused_set_writes_nothing(host, stored_value, message):
    metadata(host, **{KEY: stored_value})
    before = host.path(f"/zones/{ZONE}/config/metadata.json").read_bytes()
    out = corveladm(host, f"identity silo-trust set --silo {S1} --realm {R1}")
    assert out.code == 1 and message in out.err
    assert host.path(f"/zones/{ZONE}/config/metadata.json").read_bytes() == before


def test_a_linked_metadata_file_is_not_written_through(host):
    host.run(["/bin/mkdir", "-p", f"/zones/{ZONE}/config", "/var/tmp"]).ok()
    host.write("/var/tmp/elsewhere.json", json.dumps({"customer_metadata": {}}))
    host.run(["/bin/ln", "-s", "/var/tmp/elsewhere.json", f"/zones/{ZONE}/config/metadata.json"]).ok()
    out = corveladm(host, f"identity silo-trust set --silo {S1} --realm {R1}")
    assert out.code == 1 and "refusing to write through symlinked path component" in out.err
    assert json.loads(host.path("/var/tmp/elsewhere.json").read_text()) == {"customer_metadata": {}}


def test_without_a_corveld_zone_nothing_is_read(standin_host):
    standin_host.add_disk("c1t0d0")
    standin_host.run("zpool create -f zones c1t0d0").ok()
    out = corveladm(standin_host, "identity silo-trust list")
    assert out.code == 1
    assert ("no corvel-corveld1 or corvel-corveld zone on this machine. Run this on the headnode "
            "global zone: the realms corveld trusts are held in that zone's metadata") in out.err


def test_list_of_an_empty_value(host):
    metadata(host, **{KEY: " , "})
    out = corveladm(host, "identity silo-trust list")
    assert out.code == 0 and out.out == (
        f"{KEY} is empty\n"
        "   corveld trusts the System realm alone, so a token from any silo realm\n"
        "   is refused. Bind one with `corveladm identity silo-trust set`\n")
