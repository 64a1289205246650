"""install off the platform: what a signed channel offers, and that this machine is no host; the
listing beside what a host has is in test_install_host."""

from standins.admin.settings import add_setting
from standins.channel_host import TARGET

IMAGE = "4f6b2a1e-0c3d-4e5f-8a9b-1c2d3e4f5a6b"
OTHER = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"


def offer(host, **members):
    images = {
        "corvel-platform": {"stamp": "20260115", "uuid": IMAGE},
        "a-very-long-image-name-indeed": {"stamp": "3", "uuid": OTHER},
    }
    for image in images.values():
        image.update(manifest_url=f"{host.url}/m", content_url=f"{host.url}/c", sha256="",
                     size_bytes=1, data_format_version=0, data_format_min_read=0)
    agent = {"stamp": "1.9", "url": f"{host.url}/a", "sha256": "", "size_bytes": 1}
    return host.publish(
        "edge", images=images, agents={"corvelagent": agent},
        corveladm={TARGET: host.cli_build("2026.02")}, **members,
    )


def test_a_revision_lists_its_own_snapshot(cli, channel_host):
    offer(channel_host)
    channel_host.publish("edge", revision="r7", agents={})
    run = cli("install --list --revision r7 --channel edge")
    # The named channel lies under the build's channel base, which no test serves.
    run.fails(1, "fetching channel manifest https://releases.corvel.example/channels/edge/r7.json")
    listed = cli("install --list --revision r7 --channel-url", f"{channel_host.url}/channels/edge.json")
    assert "=== agents ===\n\n" in listed.ok().out


def test_the_manifest_must_be_signed_by_the_publisher(cli, api, channel_host):
    from standins.admin.channel import sign_with_channel_key

    url = offer(channel_host)
    path = channel_host.root / "channels/edge.json"
    path.with_name("edge.json.minisig").write_text(sign_with_channel_key(api, path.read_bytes()))
    run = cli("install --list --channel-url", url)
    run.fails(1, "channel signature did NOT verify against the publisher pubkey")
    assert "DC channel-signing key" not in run.err


def test_the_channel_is_the_clusters_unless_one_is_named(cli, api, channel_host):
    add_setting(api, "channel.upstream_url", offer(channel_host))
    run = cli("install --list").ok()
    assert run.lines[0] == "channel edge (from channel.upstream_url)"

    cli("install --list --channel-url", f"{channel_host.url}/channels/edge.json").ok()
    assert len(api.calls("config_view")) == 1


def test_a_failed_download_names_the_channels(cli, channel_host):
    url = f"{channel_host.url}/channels/none.json"
    run = cli("install --list --channel-url", url)
    run.fails(1, f"GET {url} -> 404 Not Found")
    assert f"fetching channel manifest {url}" in run.err
    assert "named channels: `--channel stable` (released)" in run.err


def test_a_name_is_needed_once_the_channel_is_read(cli, api, channel_host):
    add_setting(api, "channel.upstream_url", None)
    cli("install").fails(1, "no release channel")
    url = offer(channel_host)
    run = cli("install --channel-url", url)
    run.fails(1, "usage: corveladm install <name> | corveladm install --list")
    assert "/channels/edge.json" in channel_host.requests


def test_this_machine_is_no_host_to_install_on(cli, channel_host):
    url = offer(channel_host)
    cli.tool("pelvo", f'echo called >> pelvo-calls; echo "{IMAGE}"')
    assert "[installed]" not in cli("install --list --channel-url", url).ok().out
    cli("install corvelagent --channel-url", url).fails(1, "refusing host work")
    assert not (cli.home / "pelvo-calls").exists()
