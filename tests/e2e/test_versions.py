"""versions: what runs where, against the channel and the image pins."""

import pytest

from standins import timestamp
from standins.admin.settings import add_setting
from standins.channel_host import TARGET

PLATFORM = "4f6b2a1e-0c3d-4e5f-8a9b-1c2d3e4f5a6b"
OLDER = "11111111-2222-4333-8444-555555555555"
ROOTFS = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"


def image(host, stamp, uuid):
    return {"stamp": stamp, "uuid": uuid, "manifest_url": f"{host.url}/m",
            "content_url": f"{host.url}/c", "sha256": "", "size_bytes": 1,
            "data_format_version": 0, "data_format_min_read": 0}


def agent(host, stamp):
    return {"stamp": stamp, "url": f"{host.url}/a", "sha256": "", "size_bytes": 1}


@pytest.fixture
def channel(channel_host):
    return channel_host.publish(
        "edge",
        images={"corvel-platform": image(channel_host, "p2", PLATFORM),
                "corvel-sandbox-rootfs": image(channel_host, "r1", ROOTFS),
                "corvel-sandbox-desktop": image(channel_host, "d1", ROOTFS)},
        agents={"corvelagent": agent(channel_host, "a2"),
                "sandbox-runtime": agent(channel_host, "s2")},
        corveladm={TARGET: channel_host.cli_build("2026.02")},
    )


@pytest.fixture
def fleet(api):
    api.reply("health_view", {"build": "p2", "git_sha": "x", "status": "ok", "version": "1"})
    api.add("InfraZone", alias="corveld0", kind="corveld", image_uuid=PLATFORM, image_stamp="p1")
    api.add("InfraZone", alias="fdb0", kind="fdb", image_uuid=OLDER)
    api.add("InfraZone", alias="fs1", kind="dorvafs_master", image_stamp="p2")
    api.add("InfraZone", alias="gone", kind="booter", state="retiring")
    api.add("InfraZone", alias="nat0", kind="nat_gateway", image_uuid=ROOTFS)
    status = {"agent": {"stamp": "a2"},
              "sandbox_runtime": {"state": "ok", "stamp": "x", "release": "s1"}}
    api.add("CnView", hostname="cn1", state="approved", last_seen=timestamp(), last_status=status)
    api.add("CnView", hostname="cn2", state="approved", last_seen=timestamp(hours=-1),
            last_status={"agent": {"stamp": "a1"}, "sandbox_runtime": {"state": "mismatch"}})
    api.add("CnView", hostname="cn3", state="pending")
    add_setting(api, "sandbox.rootfs_image", f"{ROOTFS}@r1")
    add_setting(api, "network.gateway_image", f"{ROOTFS}@g1")


def test_shows_what_runs_where(cli, api, fleet, channel):
    run = cli("versions -j --channel-url", channel).ok()
    rows = {(row["component"], row["location"]): row for row in run.json}
    assert set(run.json[0]) == {"component", "location", "running", "target", "state"}
    expected = {
        ("corveladm", "this host"): ("unstamped", "2026.02", "drift"),
        ("control plane", "corveld0"): ("p1", "p2", "current"),
        ("fdb", "fdb0"): (OLDER, "p2", "drift"),
        ("dorvafs master", "fs1"): ("p2", "p2", "unknown"),
        ("control plane", "serving build"): ("p2", "p2", "current"),
        ("agent", "cn1"): ("a2", "a2", "current"),
        ("sandbox runtime", "cn1"): ("s1 (ok x)", "s2", "drift"),
        ("agent", "cn2"): ("a1", "a2", "drift, offline"),
        ("sandbox runtime", "cn2"): ("mismatch: ?", "s2", "fault"),
        ("sandbox image", "sandbox.rootfs_image"): ("r1", "r1", "current"),
        ("sandbox image", "sandbox.desktop_image"): (None, "d1", "unset"),
        ("gateway", "nat0"): (ROOTFS, "g1", "current"),
    }
    assert {key: (r["running"], r["target"], r["state"]) for key, r in rows.items()} == expected


def test_the_table_sorts_by_component_and_where(cli, api, fleet, channel):
    run = cli("versions --channel-url", channel).ok()
    assert run.lines[0].split() == ["COMPONENT", "WHERE", "RUNNING", "TARGET", "STATE"]
    assert [row["COMPONENT"] for row in run.rows][:3] == ["agent", "agent", "control plane"]


def test_an_unreadable_channel_leaves_the_targets_unknown(cli, api, fleet, channel_host):
    run = cli("versions -j --channel-url", f"{channel_host.url}/channels/none.json").ok()
    assert run.err.startswith("warning: channel not read, targets unknown: fetching channel")
    gateway = [row for row in run.json if row["component"] == "gateway"]
    assert gateway[0]["target"] == "g1"
    assert {row["target"] for row in run.json if row["component"] != "gateway"} == {None}


def test_without_any_channel_it_warns_and_reports(cli, api, fleet):
    add_setting(api, "channel.upstream_url", None)
    run = cli("versions").ok()
    assert run.err.startswith("warning: no release channel: pass `--channel stable`")


def test_a_failed_read_of_the_clusters_channel_fails(cli, api, fleet):
    cli("versions").fails(4, "read the channel.upstream_url config key")


def test_the_fleet_is_read_to_its_last_page(cli, api, channel):
    api.page_size = 100
    for n in range(250):
        api.add("CnView", hostname=f"cn{n:03}", state="approved")
    run = cli("versions -j --channel-url", channel).ok()
    assert len([row for row in run.json if row["component"] == "agent"]) == 250


def test_flags_are_checked_first(cli, api):
    cli("versions --sort nothing").fails(2)
    assert not api.calls()
