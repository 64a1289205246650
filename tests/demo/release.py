"""The release channel that the simulated data center follows, and what runs of it."""

from standins.admin.settings import add_setting
from standins.channel_host import TARGET

PLATFORM = "4f6b2a1e-0c3d-4e5f-8a9b-1c2d3e4f5a6b"
FORMAT = {"data_format_version": 1, "data_format_min_read": 1}


def add_channel(api, host):
    """Publishes "stable" with three sealed revisions, and makes it the cluster's channel."""

    def image(name, stamp, uuid):
        files = {"manifest_url": f"{host.url}/images/{name}.json",
                 "content_url": f"{host.url}/images/{name}.zfs.gz"}
        return {"stamp": stamp, "uuid": uuid, "sha256": "0" * 64, "size_bytes": 1 << 30,
                **files, **FORMAT}

    def agent(name, stamp):
        return {"stamp": stamp, "url": f"{host.url}/agents/{name}-{stamp}.tar.gz",
                "sha256": "0" * 64, "size_bytes": 1 << 20}

    host.index("stable", [
        ("2026.04", "2026-04-14T09:00:00Z", "release-bot"),
        ("2026.05", "2026-05-12T09:00:00Z", "release-bot"),
        ("2026.06", "2026-06-22T19:11:48Z", "release-bot"),
    ])
    url = host.publish(
        "stable",
        revision="2026.06",
        images={"corvel-platform": image("corvel-platform", "20260622T191148Z", PLATFORM)},
        agents={"corvelagent": agent("corvelagent", "2026.06"),
                "sandbox-runtime": agent("sandbox-runtime", "2026.06")},
        # The demo's program is the build that the channel offers, so `self-update --check` passes.
        corveladm={TARGET: host.cli_build("unstamped")},
    )
    add_setting(api, "channel.upstream_url", url)

    api.reply("health_view", {"build": "20260622T191148Z", "git_sha": "3f2a9c1", "status": "ok",
                              "version": "0.4.0"})
    api.add("InfraZone", alias="corveld0", kind="corveld", image_uuid=PLATFORM,
            image_stamp="20260622T191148Z", control_ip="10.0.0.5")
    api.add("InfraZone", alias="fdb0", kind="fdb", image_stamp="20260512T080000Z",
            image_uuid="11111111-2222-4333-8444-555555555555", control_ip="10.0.0.6")
    for number, stamp in ((1, "2026.06"), (2, "2026.06"), (3, "2026.05")):
        node = api.one("CnView", hostname=f"cn{number:02}")
        node["last_status"] = {"agent": {"stamp": stamp}}
