"""`update agents` over the fleet, where no host work is due: the plan table and its rows for each
kind of node, the refusals before anything changes, and the one question."""

import pytest

from standins import timestamp
from standins.admin.settings import add_setting

GONE = 2  # hours since a node that is gone was last seen


@pytest.fixture
def channel(channel_host, api):
    add_setting(api, "channel.upstream_url", "")
    return channel_host.publish("edge", agents={"corvelagent": {
        "stamp": "2026.06", **channel_host.artifact("corvelagent.tar.gz", b"agent")}})


def node(api, name, stamp="2026.05", seen=0, address=True):
    """A node last seen `seen` hours before it is made, or never with None. The time is read when
    the node is made: the whole suite takes longer than a node may go unseen and stay reachable."""
    fields = {"last_seen": timestamp(hours=-seen)} if seen is not None else {}
    if address:
        fields["admin_ip"] = f"10.0.1.{len(api.all('CnView')) + 1}"
    if stamp:
        fields["last_status"] = {"agent": {"stamp": stamp}}
    return api.add("CnView", hostname=name, state="approved", **fields)


def boot_service(api):
    api.add("InfraZone", alias="corvel-booter0", kind="booter", state="active",
            control_ip="10.0.0.200")


def test_the_plan_names_every_node_left_out_and_a_check_changes_nothing(cli, api, channel):
    boot_service(api)
    node(api, "cn1")
    node(api, "cn2", stamp=None)
    node(api, "cn3", stamp="2026.06")
    node(api, "cn4")
    node(api, "cn5", seen=GONE)
    node(api, "cn6", seen=None, address=False)
    api.add("CnView", hostname="cn7", state="pending")

    run = cli("update agents --hold cn4 --check --channel-url", channel).ok()
    assert run.lines[0] == "channel edge, revision (unsealed)"
    assert [line.split() for line in run.lines[1:]] == [
        ["COMPONENT", "WHERE", "NOW", "TARGET", "IMPACT"],
        ["agents", "2", "of", "6", "nodes", "2026.05,", "unknown", "2026.06", "agent", "restart",
         "on", "each", "node"],
        ["held", "cn4", "2026.05", "-", "left", "as", "it", "is"],
        ["unreachable", "cn5", "2026.05", "-", "last", "seen", "2h", "ago"],
        ["unreachable", "cn6", "2026.05", "-", "left", "as", "it", "is"],
        ["warning:", *"the control plane declares no fleet API versions;".split(),
         *"agent compatibility is not checked".split()],
    ], run.out
    assert not api.changes()


@pytest.mark.parametrize("words, message", [
    ("agents --cn cn9", "--cn cn9: no approved node by that name or uuid"),
    ("agents --hold cn", "--hold cn: no approved node by that name or uuid"),
    ("agents --revision ../1", "\"../1\""),
    ("corveld", "the channel revision carries no corvel-platform image"),
])
def test_what_names_nothing_is_refused_before_any_change(cli, api, channel, words, message):
    boot_service(api)
    node(api, "cn1")
    cli(f"update {words} --yes --channel-url {channel}").fails(1, message)
    assert not api.changes()


def test_without_a_boot_service_the_nodes_cannot_update(cli, api, channel):
    node(api, "cn1")
    run = cli("update agents --yes --channel-url", channel)
    run.fails(1, "no active boot service with an address to update from, so agents and the "
                 "sandbox runtime cannot update fleet-wide")
    assert "blocked: no active boot service with an address to update from" in run.out
    assert not api.changes()


def test_a_fleet_at_the_target_asks_nothing(cli, api, channel):
    boot_service(api)
    node(api, "cn1", stamp="2026.06")
    run = cli("update agents --channel-url", channel).ok()
    assert run.lines[-1] == "nothing to update"
    assert not api.changes()


def test_one_question_and_no_is_the_end(cli, api, channel):
    boot_service(api)
    node(api, "cn1")
    terminal = cli.pty("update agents --channel-url", channel)
    terminal.expect("Proceed? [y/N]").keys("n")
    terminal.expect("aborted; nothing was changed.").wait().ok()
    assert not api.changes()
