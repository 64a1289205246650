"""channel revisions: a channel's sealed revisions, newest first."""

import pytest

from standins.admin.settings import add_setting

REVISIONS = [
    ("2026.01", "2026-01-02T03:04:05Z", "ci"),
    ("2026.02", "2026-02-02T03:04:05.5Z", "ci"),
    ("2026.03", "2026-03-02T03:04:05Z", "release-bot"),
]


def test_lists_newest_first_and_marks_the_current_one(cli, channel_host):
    channel_host.index("edge", REVISIONS)
    url = channel_host.publish("edge", revision="2026.02")
    run = cli("channel revisions --channel-url", url).ok()
    assert run.out == (
        "channel: edge\n"
        "current: 2026.02\n"
        "\n=== revisions (newest first) ===\n"
        "  2026.03  sealed=2026-03-02 03:04:05 UTC  by=release-bot\n"
        "  2026.02  sealed=2026-02-02 03:04:05.500 UTC  by=ci  <- current\n"
        "  2026.01  sealed=2026-01-02 03:04:05 UTC  by=ci\n"
    )


def test_without_a_readable_manifest_there_is_no_current_one(cli, channel_host):
    channel_host.index("edge", REVISIONS[:1])
    run = cli("channel revisions --channel-url", f"{channel_host.url}/channels/edge.json").ok()
    assert "current:" not in run.out
    assert "<- current" not in run.out


def test_an_index_is_only_taken_under_the_publishers_key(cli, api, channel_host):
    from standins.admin.channel import sign_with_channel_key

    index = channel_host.root / "channels/edge/index.json"
    channel_host.index("edge", REVISIONS)
    index.with_name("index.json.minisig").write_text(sign_with_channel_key(api, index.read_bytes()))
    run = cli("channel revisions --channel-url", channel_host.publish("edge"))
    run.fails(1, "revision index signature did NOT verify against publisher pubkey")
    assert "signature verification failed" in run.err or "different key" in run.err
    assert run.out == ""


@pytest.mark.parametrize("document", ["index.json", "index.json.minisig"])
def test_one_changed_byte_in_the_index_is_refused(cli, channel_host, document):
    channel_host.index("edge", REVISIONS)
    path = channel_host.root / "channels/edge" / document
    data = bytearray(path.read_bytes())
    data[-3] ^= 1
    path.write_bytes(bytes(data))
    run = cli("channel revisions --channel-url", channel_host.publish("edge"))
    run.fails(1, "revision index signature did NOT verify against publisher pubkey")
    assert run.out == ""


def test_follows_the_cluster_and_fails_without_a_channel(cli, api, channel_host):
    channel_host.index("edge", REVISIONS)
    add_setting(api, "channel.upstream_url", channel_host.publish("edge"))
    assert cli("channel revisions").ok().lines[0] == "channel edge (from channel.upstream_url)"

    api.one("ConfigEntry", key="channel.upstream_url")["value"] = None
    cli("channel revisions").fails(1, "no release channel")


def test_a_channel_needs_a_subcommand(cli):
    cli("channel").fails(2)
