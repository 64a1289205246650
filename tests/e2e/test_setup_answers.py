"""`setup apply --answers` past its preview: what the host must carry before anything is made (the
founder's bonds, the DNS delegation, the booter's platform image), and the hand-over of the approved
documents to the bootstrap."""

import copy
import gzip
import json
from pathlib import Path

import pytest

from harness.program import BIN
from standins.admin.founder_cn import agent_registers
from standins.dnsedge import NameServer, delegation
from standins.pi_source import release_dir, serve_release

EXAMPLES = Path(__file__).parents[2] / "examples"
STAMP = "20260622T191148Z"
HOST_WORK = "refusing host work"
EVIDENCE = "/var/log/corveladm-dns-qualification.json"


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
    """A platform image selected from the build store at `url`. A single node has nothing to
    netboot, so its booter stays off; the selection is checked all the same."""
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


@pytest.mark.parametrize("device", ["../../../root/x", "c1t0d0/../x", "-F", "c1t0d0 s0", ""])
def test_a_disk_name_that_is_not_a_device_name_is_refused(apply, device):
    facts = example("facts")
    facts["disks"][0]["device"] = device
    for options in ("--dry-run", "--yes"):
        apply(facts=facts, options=options).fails(
            1, "parsing facts document facts.json", "disks[0].device", "is not a plain device name")


def test_impossible_numbers_block_the_plan(apply):
    answers, facts = example("answers"), example("facts")
    answers["datacenter"]["networks"]["external"]["mtu"] = 0
    facts["memory_mib"] = 0
    facts["disks"][1]["size_bytes"] = 0
    run = apply(answers, facts, options="--dry-run").fails(1, "blocking finding(s)")
    for finding in ("network/mtu-zero  @/datacenter/networks/external/mtu",
                    "facts/memory-zero  @/memory_mib", "facts/disk-size-zero  @/disks/1/size_bytes"):
        assert f"error    {finding}" in run.out


def patched(document, path, value):
    """The document with the value at a path of keys and indexes; None removes it."""
    document = copy.deepcopy(document)
    *parents, last = path
    where = document
    for step in parents:
        where = where[step]
    if value is None:
        del where[last]
    else:
        where[last] = value
    return document


EXTERNAL = ("datacenter", "networks", "external")

# A value that no host can use, or an address at its network's edge, and the finding it gets.
BLOCKED = [
    ("answers", (*EXTERNAL, "mtu"), 1, "network/mtu-out-of-range  @/datacenter/networks/external/mtu"),
    ("answers", (*EXTERNAL, "mtu"), 67, "network/mtu-out-of-range  @/datacenter/networks/external/mtu"),
    ("answers", (*EXTERNAL, "mtu"), 65536,
     "network/mtu-out-of-range  @/datacenter/networks/external/mtu"),
    ("facts", ("memory_mib",), 1, "facts/memory-too-small  @/memory_mib"),
    ("facts", ("disks", 1, "size_bytes"), 1, "facts/disk-too-small  @/disks/1/size_bytes"),
    ("answers", (*EXTERNAL, "gateway"), "192.168.1.0",
     "network/gateway-not-host  @/datacenter/networks/external/gateway"),
    ("answers", (*EXTERNAL, "gateway"), "192.168.1.255",
     "network/gateway-not-host  @/datacenter/networks/external/gateway"),
    ("answers", (*EXTERNAL, "provisionable"), ["192.168.1.100", "192.168.1.255"],
     "network/range-not-host  @/datacenter/networks/external/provisionable"),
    ("answers", ("datacenter", "resolvers"), ["0.0.0.0"],
     "datacenter/resolver-unusable  @/datacenter/resolvers/0"),
    ("answers", ("datacenter", "resolvers"), ["255.255.255.255"],
     "datacenter/resolver-unusable  @/datacenter/resolvers/0"),
    ("answers", ("datacenter", "resolvers"), ["127.0.0.1"],
     "datacenter/resolver-unusable  @/datacenter/resolvers/0"),
    ("answers", ("datacenter", "networks", "admin", "cidr"), None,
     "network/host-private-cidr-missing  @/datacenter/networks/admin/cidr"),
]


@pytest.mark.parametrize("document, path, value, finding", BLOCKED)
def test_a_value_no_host_can_use_blocks_the_plan(apply, document, path, value, finding):
    documents = {"answers": example("answers"), "facts": example("facts")}
    documents[document] = patched(documents[document], path, value)
    for options in ("--dry-run", "--yes"):
        run = apply(documents["answers"], documents["facts"], options=options)
        run.fails(1, "1 blocking finding(s) above")
        assert f"error    {finding}" in run.out
        assert HOST_WORK not in run.err


def test_the_edges_of_the_admin_network_and_the_name_servers_network(apply):
    answers, facts = example("answers", "multi-node"), example("facts", "multi-node")
    for vip, finding in (("10.64.1.0", "rendezvous/vip-not-host"),
                         ("10.64.1.255", "rendezvous/vip-not-host"),
                         ("10.64.1.1", "rendezvous/vip-is-gateway")):
        run = apply(patched(answers, ("datacenter", "rendezvous", "admin_vip"), vip), facts,
                    options="--dry-run").fails(1, "blocking finding(s)")
        assert f"error    {finding}  @/datacenter/rendezvous/admin_vip" in run.out

    # An MTU that a link can carry but a NIC tag does not take, and name servers moved to the
    # storage network, are told of and block nothing.
    answers = patched(answers, (*EXTERNAL, "infra_range"), None)
    answers = patched(answers, (*EXTERNAL, "mtu"), 1400)
    run = apply(answers, facts, options="--dry-run")
    assert "warning  network/mtu-unusual  @/datacenter/networks/external/mtu" in run.out
    assert ("warning  dns/external-network-chosen  @/datacenter/networks/storage/infra_range"
            in run.out)
    assert "the public name servers take their addresses from the storage network" in run.out
    assert "blocking finding" not in run.out + run.err


def test_an_unknown_variant_is_named_on_one_line(apply):
    answers = with_pi(example("answers"), "http://127.0.0.1:9")
    answers["datacenter"]["booter"]["pi"]["source"] = "a\nINJ=1"
    run = apply(answers, options="--dry-run").fails(1, "parsing answers document answers.json",
                                                    "unknown variant `a?INJ=1`")
    assert "\nINJ" not in run.err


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


@pytest.mark.parametrize("bonded_on_host", [False, True])
def test_the_founders_bond_is_read_from_the_host_itself(founder, bonded_on_host):
    """The facts are gathered, and the bond comes from the host's own list of aggregations."""
    nics = {"igc0": {"MAC Address": "2:0:5e:0:53:1", "Link Status": "up"},
            "igc1": {"MAC Address": "2:0:5e:0:53:2", "Link Status": "up"}}
    for n, size in enumerate((2000398934016, 2000398934016)):
        founder.add_disk(f"c{n + 1}t1d0", bus="NVME", size=size, ssd=True)
    with founder.edit() as state:
        state["sysinfo"] = {"UUID": example("facts")["identity"]["server_uuid"],
                            "MiB of Memory": 65536, "Zpool": None, "Network Interfaces": nics}
        state["phys"] = [{"link": "igc0", "speed": 2500}, {"link": "igc1", "speed": 2500}]
        if bonded_on_host:
            state["aggrs"]["aggr0"] = {"mode": "active", "ports": ["igc1", "igc0"]}
    founder.write("/root/answers.json", json.dumps(bonded(example("answers"))))
    state = founder.state()

    run = founder.run([str(BIN / "corveladm"), "setup", "apply", "--answers", "/root/answers.json",
                       "--image-dir", "/root/images", "--yes"], env={"HOME": "/root"})
    if bonded_on_host:
        # Past the checks, the bootstrap begins; this host has no pool for its first image.
        run.fails(1, "pelvo install")
        return
    run.fails(1, "network `external` resolves to link aggregation aggr0 (igc0 + igc1), but aggr0 "
              "does not exist on this machine.")
    assert not founder.calls("quarn")
    assert founder.state() == state


@pytest.fixture
def headnode(founder, api):
    """The founder with its pool, zones that boot as their software would, and the control plane
    at the address that the single-node plan gives the founder corveld."""
    founder.run("zpool create -f zones c1t0d0").ok()
    with founder.edit() as state:
        state["nictags"]["admin"] = {"local": True}
        state["sysinfo"]["UUID"] = example("facts")["identity"]["server_uuid"]
    founder.founders("root-password-7f3a", "sso-password-c21e", api)
    api.state.passwords["root"] = "root-password-7f3a"
    api.state.policy_declared = False
    agent_registers(api, example("facts")["identity"]["server_uuid"])
    founder.reach(api, address="10.99.99.11", port=8080)
    return founder


def test_the_intent_commit_carries_the_documents_the_preview_named(headnode, api):
    line = [str(BIN / "corveladm"), "setup", "bootstrap", "--answers", "/root/answers.json",
            "--facts", "/root/facts.json", "--image-dir", "/root/images"]
    preview = headnode.run([*line, "--dry-run"], env={"HOME": "/root"}).ok().lines
    at = next(i for i, row in enumerate(preview) if row.startswith(" answers "))
    fingerprint, answers_hash, facts_hash = (
        preview[at].split()[1], preview[at + 1].strip(), preview[at + 2].split()[1])

    headnode.run([*line, "--yes"], env={"HOME": "/root"}).ok()
    sent = api.call("cluster_intent_bootstrap").json
    assert (sent["answers_fingerprint"], sent["answers_hash"], sent["facts_hash"]) == (
        fingerprint, answers_hash, facts_hash)
    assert sent["canonical_answers"] == example("answers")
    assert sent["founder_server_uuid"] == example("facts")["identity"]["server_uuid"]
    assert sent["approved_plan"]["answers_hash"] == answers_hash

    # Other answers on the same data center are refused, and nothing is committed for them.
    answers = example("answers")
    answers["datacenter"]["ntp"] = ["ntp.example.net"]
    headnode.write("/root/answers.json", json.dumps(answers))
    headnode.run([*line, "--yes"], env={"HOME": "/root"}).fails(
        1, "a prior bootstrap committed different answers")
    assert len(api.calls("cluster_intent_bootstrap")) == 1


@pytest.mark.parametrize("glue, force", [(None, False), ("203.0.113.99", False), ("203.0.113.99", True)])
def test_the_parent_zones_delegation_is_proven_before_anything_is_made(
        standin_host, standin, glue, force):
    """The multi-node example's zone east-1.example.com, delegated by its parent's own server at
    the answers' first resolver."""
    host = standin_host
    ns = [("ns0.east-1.example.com", "203.0.113.4"), ("ns1.east-1.example.com", "203.0.113.5")]
    NameServer(host, "198.51.100.53", {"example.com": delegation(
        "east-1", ns, glue and {"ns1.east-1.example.com": glue})})
    answers = with_pi(example("answers", "multi-node"),
                      host.reach(serve_release(standin(), STAMP), address="10.0.0.80"))
    host.write("/root/answers.json", json.dumps(answers))
    host.write("/root/facts.json", json.dumps(example("facts", "multi-node")))

    run = host.run([str(BIN / "corveladm"), "setup", "apply", "--answers", "/root/answers.json",
                    "--facts", "/root/facts.json", "--yes",
                    *(["--force-skip-dns-preflight"] if force else [])], env={"HOME": "/root"})
    gate = run.out[run.out.index("== DNS delegation preflight"):].splitlines()
    check = (f"  FAIL  a.ns.example.com. — ns1.east-1.example.com glue {glue} != expected 203.0.113.5"
             if glue else "  ok    a.ns.example.com.")
    assert gate[:3] == ["== DNS delegation preflight: east-1.example.com (parent example.com) ==",
                        check, f"  evidence: {EVIDENCE}"]
    assert json.loads(host.path(EVIDENCE).read_text())["delegation"]["passed"] == (glue is None)
    if glue and not force:
        run.fails(1, "the parent zone's delegation does not match the plan")
        assert len(gate) == 3 and not host.calls("quarn")
        return
    # Past the gate, the road goes on to the platform image and hands over to the bootstrap.
    rest = gate[4:] if force else gate[3:]
    assert rest[:3] == ["== PI source preflight ==", f"  ok    booter.pi          Vesprix {STAMP}",
                        "== corveladm setup: single-node headnode bring-up =="]




def test_the_single_node_example_reaches_its_fixed_point_and_again_changes_nothing(headnode, api):
    """Genesis, then converge through the founder corveld's own socket, watched until the
    reconciler is done; the same answers again find everything made and the intent committed."""
    line = [str(BIN / "corveladm"), "setup", "apply", "--answers", "/root/answers.json",
            "--facts", "/root/facts.json", "--image-dir", "/root/images", "--yes"]
    api.state.converge_steps_done = 0
    first = headnode.run(line, env={"HOME": "/root"}).ok().lines
    intent = "committed cluster intent revision 1 (art-lair-void-81) matches this answers document"
    assert "  cluster intent revision 1 committed (art-lair-void-81)" in first
    assert first[first.index("== converge: trigger + watch via http://10.99.99.11:8080 =="):] == [
        "== converge: trigger + watch via http://10.99.99.11:8080 ==",
        f"  {intent}",
        "  reconciler woken; watching its step log",
        "  dns-zone           satisfied",
        "  certificates       satisfied",
        "  channel-publish    in_flight",
        "  channel-publish    satisfied",
        "",
        "== converge complete: intent revision 1 at fixed point ==",
    ]
    # The watch went through the socket, which passes it on as the trusted local caller.
    assert {call.bearer for call in api.calls("converge_status_view")} == {api.token}

    built = headnode.state()["zones"]
    again = headnode.run(line, env={"HOME": "/root"}).ok().lines
    assert "plan: 0 to create, 0 to change, 0 to destroy" in again
    assert f"  {intent}" in again
    assert again[-1] == "== converge complete: intent revision 1 at fixed point =="
    assert headnode.state()["zones"] == built
    assert len(api.calls("cluster_intent_bootstrap")) == 1
    assert [intent["revision"] for intent in api.all("ClusterIntent")] == [1]
