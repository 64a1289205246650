"""Boot records, the boot policy, and the nodes that it declares."""

import pytest

from standins import new_id

STAMP = "20260622T191148Z"
NETMASK = {"netmask": "255.255.255.0"}


def mac(number):
    return f"02:00:00:00:00:{number:02x}"


def declared(*numbers, **fields):
    return {"member_macs": [mac(number) for number in numbers], "lacp_mode": "active", **fields}


def test_records_are_shown_without_the_root_hash(cli, api):
    known = {"kernel_args": ["a=1", "-v"], "rack": "r1", "root_shadow": "$6$salt$hash"}
    api.add("BootRecord", mac=mac(2), state="discovered")
    api.add("BootRecord", mac=mac(1), state="enrolled", **known)

    assert cli("cn boot assign", mac(1), "--pi", STAMP).lines == [
        f"Assigned PI {STAMP} to {mac(1)} (takes effect on its next netboot)"
    ]
    assert api.call("cn_boot_update").json == {"assigned_pi": STAMP}
    assert cli("cn boot ls").lines[1].split() == [mac(1), "enrolled", "normal", STAMP, *"----"]
    assert cli("cn boot show", mac(1)).lines == [
        f"BootRecord {mac(1)}",
        "  state:          enrolled",
        "  boot_mode:      normal",
        f"  assigned_pi:    {STAMP}",
        "  last_pi_booted: -",
        "  last_boot_at:   -",
        "  address:        -",
        "  server_uuid:    -",
        "  kernel_args:    a=1 -v",
        "  discovered_at:  2026-01-02T03:04:05+00:00",
        "  rack:           r1",
        "  port:           -",
        "  service_tag:    -",
    ]
    for line in ("list -j", f"show {mac(1)} --format yaml", f"assign {mac(1)} --pi x -j"):
        out = cli(f"cn boot {line}").ok().out
        assert mac(1) in out and "root_shadow" not in out


def test_policy_set_writes_back_what_it_does_not_change(cli, api):
    before = {
        "allowlist": [{"kind": "mac_prefix", "value": "02:00"}],
        "declared_nodes": [declared(1, aggr_name="a0")],
    }
    api.add("BootPolicy", **before)

    flags = "--auto-enroll false --enrollment-kernel-arg a=1,2 --enrollment-kernel-arg b"
    shown = cli(f"cn boot policy set {flags} --enrollment-pi", STAMP).lines
    changes = {"auto_enroll": False, "enrollment_kernel_args": ["a=1,2", "b"]}
    assert api.call("cn_boot_policy_update").json == {**before, **changes, "enrollment_pi": STAMP}
    assert shown == cli("cn boot policy show").lines == [
        "BootPolicy (site)",
        "  auto_enroll:            false",
        f"  enrollment_pi:          {STAMP}",
        "  enrollment_kernel_args: a=1,2 b",
        "  allowlist:              1 entry",
        "  admin_network:          -",
    ]


@pytest.mark.parametrize("command", ["declared", "converge"])
def test_an_empty_roster(cli, command):
    assert cli("cn boot", command).lines == ["(no declared nodes in the boot policy)"]


def test_declared_joins_the_roster_with_live_state(cli, api):
    api.page_size = 1
    first, second = (api.add("CnView", state=state).key for state in ("approved", "setting_up"))
    expected, unseen = new_id(), new_id()
    tags = [api.add("NicTag", name=name).key for name in ("admin", "external")]
    for cn in (first, second):
        api.add("CnNicTagInventory", cn=cn, provides=[{"nic_tag": id} for id in (*tags, new_id())])
    api.add("BootRecord", mac=mac(2), state="enrolled", server_uuid=first, address="10.0.0.11")
    api.add("BootRecord", mac=mac(3), state="enrolling", server_uuid=second)

    storage = {"aggr_name": "aggr1", "nic_tags": [{"tag": "san", "mtu": 9000}]}
    nic = {"mac": "m", "nic_tags": [{"tag": "x"}]}
    roster = [
        declared(1, 2, hostname="cn1", nic_tags=[{"tag": "external"}], extra_aggrs=[storage]),
        declared(3, match_server_uuid=expected),
        declared(4, match_server_uuid=unseen, extra_nics=[nic]),
    ]
    api.add("BootPolicy", declared_nodes=roster)

    assert cli("cn boot declared").lines == [
        "HOSTNAME      CANONICAL_MAC      BOND              EXTRA_TAGS          BOOT          "
        "ADDRESS          CN_STATE        TAGS_SEEN     SERVER_UUID",
        f"cn1           {mac(1)}  aggr0/active x2   external,san@aggr1  enrolled      "
        f"10.0.0.11        approved        missing:san   {first}",
        f"-             {mac(3)}  -                 -                   enrolling     "
        f"-                setting_up      ok            {second} (declared {expected})",
        f"-             {mac(4)}  -                 x@m                 not seen      "
        f"-                -               -             {unseen} (declared)",
        "",
        "3 declared, 2 seen, 1 not yet seen; "
        "WARNING: 1 enrolled under a server uuid the declaration did not expect",
    ]

    api.fail("cn_nic_tag_list", 503, skip=1)
    run = cli("cn boot declared -j").ok()
    assert list(run.json[2]) == sorted(run.json[0]) and len(run.json[2]) == 15
    assert [row["reported_nic_tags"] for row in run.json] == [["admin", "external"], None, None]
    assert "503" in run.err and "the NIC tags of the CNs not listed are unknown" in run.err

    # Without the names of the tags every CN would seem to lack them all.
    api.forget_calls()
    api.fail("nic_tag_list", 503, skip=1)
    run = cli("cn boot declared -j").ok()
    assert [row["missing_nic_tags"] for row in run.json] == [None, None, None]
    assert "NIC tags are not compared with the declaration" in run.err
    assert not api.calls("cn_nic_tag_list")

    api.reply("nic_tag_list", {"items": [], "next_page": "again"})
    cli("cn boot declared").fails(2, "repeated a page cursor while listing cn_boot_declared")


def test_converge_restamps_only_what_drifted(cli, api):
    tags = [{"tag": "external"}]
    bond = {"name": "aggr0", "lacp_mode": "active", "member_macs": [mac(1), mac(2)]}
    nics = [{"mac": mac(9), "nic_tags": tags}]
    kept = {**NETMASK, "gateway": "10.0.0.1", "hostname": "old"}
    for number, networking in ((1, kept), (3, {**kept, "aggregation": bond}), (4, kept), (5, None)):
        api.add("BootRecord", mac=mac(number), networking=networking)
    widened = declared(1, 2, hostname="cn1", nic_tags=tags, extra_nics=nics)
    roster = [widened, declared(3), declared(4), declared(5), declared(6, 4), declared()]
    api.add("BootPolicy", declared_nodes=roster)

    assert cli("cn boot converge").lines == [
        "re-stamped 2 record(s); each lands its declared networking at its next netboot:",
        f"  {mac(1)} (cn1)",
        f"  {mac(3)}",
        "6 declared, 2 re-stamped, 1 unchanged, 1 not yet seen, 1 seen but not yet stamped; "
        "WARNING: 1 declared with no member macs",
    ]
    stamped = {"aggregation": bond, "extra_nic_tags": tags, "extra_nic_links": nics}
    assert [call.json for call in api.changes()] == [
        {"networking": {**kept, **stamped, "hostname": "cn1"}},
        {"networking": kept},
    ]
    assert list(cli("cn boot converge -j").json.values()) == [6, [], 3, 1, 1, 1]
