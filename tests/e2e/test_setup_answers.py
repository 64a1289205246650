"""`setup apply --answers` past its preview: what the host must carry before anything is made (the
founder's bonds, the DNS delegation, the booter's platform image), and the hand-over of the approved
documents to the bootstrap."""

import copy
import gzip
import json
from pathlib import Path

import pytest

from harness.program import BIN
from standins.pi_source import release_dir, serve_release

EXAMPLES = Path(__file__).parents[2] / "examples"
STAMP = "20260622T191148Z"
HOST_WORK = "refusing host work"


def example(name, site="single-node"):
    return json.loads((EXAMPLES / f"{site}/{name}.json").read_text())


def bonded(answers):
    """The founder's external network on a bond of both its ports, named by MAC."""
    answers = copy.deepcopy(answers)
    members = ["02:00:5e:00:53:02", "02:00:5e:00:53:01"]
    answers["nodes"][0]["nics"]["external"] = {"aggregate": {"members": members}}
    return answers


def with_bond(facts, ports=("igc0", "igc1")):
    """The host's aggr0 over these ports."""
    facts = copy.deepcopy(facts)
    for nic in facts["nics"]:
        if nic["name"] in ports:
            nic["aggregated_into"] = "aggr0"
    facts["nics"].append({"name": "aggr0", "mac": "02:00:5e:00:53:01", "link_up": True})
    return facts


def with_pi(answers, url, stamp=None):
    answers = copy.deepcopy(answers)
    answers["datacenter"]["booter"] = {
        "enabled": False, "pi": {"source": "vesprix", "base_url": url, **({"stamp": stamp} if stamp else {})}}
    return answers


@pytest.fixture
def apply(cli):
    """Runs a real (not dry) phase off-node, on the single-node documents unless others are given."""

    def run(answers=None, facts=None, phase="apply", options="--yes"):
        cli.file("answers.json", answers or example("answers"))
        cli.file("facts.json", facts or example("facts"))
        return cli(f"setup {phase} --answers answers.json --facts facts.json {options}")

    cli.sign_out()
    return run


def test_founder_bonds_are_adopted_never_formed(apply):
    run = apply(bonded(example("answers")))
    run.fails(1, "network `external` resolves to link aggregation aggr0 (igc0 + igc1), but aggr0 does "
              "not exist on this machine. Founder bonds are adopted, never formed by setup: configure "
              "the bond persistently (e.g. aggr0_aggr=<member macs>, aggr0_lacp_mode=active")
    assert "PLAN PREVIEW" in run.out and HOST_WORK not in run.err

    apply(bonded(example("answers")), with_bond(example("facts"))).fails(1, HOST_WORK)
    # A converge works on a data center whose founder is long built.
    apply(bonded(example("answers")), phase="converge").fails(1, HOST_WORK)


@pytest.fixture
def pi_source(standin):
    return serve_release(standin(), STAMP)


def test_the_booters_platform_image_is_resolved_first(apply, pi_source):
    run = apply(with_pi(example("answers"), pi_source.url)).fails(1, HOST_WORK)
    assert run.out.splitlines()[-2:] == ["== PI source preflight ==", f"  ok    booter.pi          Vesprix {STAMP}"]
    assert [call.path for call in pi_source.calls()] == ["/Vesprix/latest", f"{release_dir(STAMP)}/",
                                                          f"{release_dir(STAMP)}/sha256sums.txt"]
    # A converge checks it too.
    run = apply(with_pi(example("answers"), pi_source.url), phase="converge").fails(1, HOST_WORK)
    assert run.out.endswith(f"Vesprix {STAMP}\n")


@pytest.mark.parametrize(
    "loader, fault, texts",
    [(False, None, [f"booter.pi Vesprix (stamp {STAMP}) resolved no boot-*.tgz under "
                    "{url}" + release_dir(STAMP) + "/ — the artifact tree"]),
     (True, 503, ["resolve the answers-selected platform image (booter.pi)", "503"])])
def test_a_platform_image_needs_its_loader(apply, standin, loader, fault, texts):
    web = serve_release(standin(), STAMP, loader=loader)
    if fault:
        web.fail(f"listing {STAMP}", fault, "unavailable")
    run = apply(with_pi(example("answers"), web.url, STAMP)).fails(
        1, *[text.format(url=web.url) for text in texts])
    assert run.out.endswith("== PI source preflight ==\n")


@pytest.mark.parametrize(
    "identity, text",
    [({}, "approved facts have no identity.server_uuid"),
     ({"server_uuid": "box-1"}, "parse approved facts identity.server_uuid")])
def test_the_founder_needs_a_server_uuid(apply, pi_source, identity, text):
    facts = example("facts")
    facts["identity"] = identity
    run = apply(with_pi(example("answers"), pi_source.url), facts).fails(1, text)
    assert run.out.endswith(f"  ok    booter.pi          Vesprix {STAMP}\n")


# What the road may run on the host before the bootstrap: it only looks.
READS = {("quarn", "list"), ("quarn", "get"), ("ipadm", "show-addr"), ("prtconf", "-m"),
         ("route", "-n get default"), ("zoneadm", "list"), ("zonecfg", "export")}


@pytest.fixture
def founder(standin_host):
    """A headnode with the single-node documents and a folder of built artifacts at /root/images."""
    standin_host.run("mkdir -p /root/images").ok()
    manifest = {"name": "corvel-platform", "uuid": "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10",
                "version": "20260101", "tags": {"data_format_version": 1}}
    standin_host.write("/root/images/corvel-platform.json", json.dumps(manifest))
    standin_host.write("/root/images/corvel-platform.zfs.gz", gzip.compress(b"root"))
    for name in ("answers", "facts"):
        standin_host.write(f"/root/{name}.json", json.dumps(example(name)))
    return standin_host


def test_the_approved_plan_is_lowered_and_handed_to_the_bootstrap(founder):
    state = founder.state()
    run = founder.run([str(BIN / "corveladm"), "setup", "apply", "--answers", "/root/answers.json",
                       "--facts", "/root/facts.json", "--image-dir", "/root/images", "--yes"],
                      env={"HOME": "/root"})
    # This host has no pool, so the bootstrap stops at its first image.
    run.fails(1, "pelvo install", "parent does not exist")
    bring_up = run.out[run.out.index("== corveladm setup"):].splitlines()
    # The addresses are the plan's genesis allocations, and the sizes its small zones.
    assert bring_up[:8] == [
        "== corveladm setup: single-node headnode bring-up ==",
        "  profile=poc  control=etherstub corvel0 (GZ 10.99.99.1)",
        "  corvel-fdb0       1G mem · 10G disk   10.99.99.10",
        "  corvel-corveld    2G mem · 20G disk   10.99.99.11  (+admin UI)",
        "                    admin UI/API reachable on nic_tag admin (192.168.1.10)",
        "  corvel-clickhouse 2G mem · 20G disk   10.99.99.12",
        "  corvel-dorvad     2G mem · 100G disk   1 node(s) RF=1  10.99.99.13",
        "  *** using local images from /root/images (channel bypassed) ***",
    ]
    # The bootstrap begins with the host-private network's etherstub.
    calls = founder.calls()
    road = calls[: next(i for i, call in enumerate(calls) if call["tool"] == "zelnar")]
    for call in road:
        assert any(call["tool"] == tool and part in " ".join(call["argv"]) for tool, part in READS), call
    assert founder.state()["zones"] == state["zones"]
