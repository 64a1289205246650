"""Staging platform images."""

import json

import pytest

STAMP = "20260622T191148Z"
RELEASE = f"/builds/platform/release-20260622-{STAMP}/platform"
PLATFORM, BOOT = f"platform-release-{STAMP}.tgz", f"boot-release-{STAMP}.tgz"


@pytest.fixture
def mirror(standin):
    web = standin()
    files = [{"name": name, "type": "object"} for name in (PLATFORM, BOOT, "sha256sums.txt")]
    web.route("GET", "/Vesprix/latest", f"/public/Vesprix/{STAMP}\n")
    web.route("GET", f"{RELEASE}/", "\n".join(map(json.dumps, files)), op="listing")
    web.route("GET", f"{RELEASE}/sha256sums.txt", f"{'a' * 64}  {PLATFORM}\n{'b' * 64}  {BOOT}\n")
    return web


def test_stage_from_a_mirror_replaces_the_same_stamp(cli, api, mirror):
    other = {"stamp": "20270101T000000Z", "platform_url": "http://other/p.tgz"}
    api.add("BootPolicy", auto_enroll=False, pi_staging=[{**other, "stamp": STAMP}, other])
    platform, boot = (f"{mirror.url}{RELEASE}/{name}" for name in (PLATFORM, BOOT))

    assert cli("pi stage --source vesprix --enrollment --base-url", mirror.url).lines == [
        f"Staging PI {STAMP} ({platform} + {boot})",
        f"Enrollment PI set to {STAMP}",
        "The booter ingests in the background; watch its healthz pi.staging_pending.",
    ]
    staged = {"stamp": STAMP, "platform_url": platform, "boot_url": boot}
    assert api.call("cn_boot_policy_update").json == {
        "auto_enroll": False,
        "enrollment_pi": STAMP,
        "pi_staging": [other, {**staged, "platform_sha256": "a" * 64, "boot_sha256": "b" * 64}],
    }
    assert not any(call.bearer for call in mirror.calls())
    assert [line.split() for line in cli("pi list").lines] == [
        ["STAMP", "PINNED", "BOOT", "PLATFORM_URL"],
        [STAMP, "sha256", "yes", platform],
        [other["stamp"], "-", "no", other["platform_url"]],
    ]


def test_stage_by_url_fetches_nothing(cli, api):
    run = cli("pi stage --platform-url http://mirror/p.tgz --platform-sha256 ab --stamp", STAMP)
    assert run.lines[0].startswith(f"Staging PI {STAMP} (http://mirror/p.tgz ; no boot tarball")
    staged = {"stamp": STAMP, "platform_url": "http://mirror/p.tgz", "platform_sha256": "ab"}
    assert api.call("cn_boot_policy_update").json == {"auto_enroll": True, "pi_staging": [staged]}


@pytest.mark.parametrize(
    "flags, code, text",
    [
        ("", 1, "pass exactly one of --source or --platform-url"),
        ("--platform-url u", 1, "needs a concrete --stamp"),
        ("--platform-url u --stamp ../x", 1, '"../x" is not a valid PI stamp'),
        ("--platform-url u --source vesprix", 2, "cannot be used with"),
        ("--platform-url u --boot-sha256 ab", 2, "--boot-url"),
        ("--source vesprix --base-url {url}", 1, "resolve the platform image from the upstream"),
    ],
)
def test_a_refused_image_leaves_the_policy_alone(cli, api, mirror, flags, code, text):
    mirror.fail("listing", 404)
    cli("pi stage " + flags.format(url=mirror.url)).fails(code, text)
    assert not api.calls()
