"""Vendor cloud images: the catalogue that the operator's machine reads, and builds on the control
plane."""

import json
from pathlib import Path

import pytest

from standins import Reply

# The vendors' sites, written from the formats that they document (see its README).
SITES = Path(__file__).parents[2] / "libs/nocloud-import/tests/fixtures"


@pytest.fixture
def vendors(cli, standin):
    """The vendors' sites on one HTTPS server, under an authority that the program trusts."""
    server = standin()
    base = server.https() + "/sites"

    def answer(call):
        path, _, query = call.target.removeprefix("/sites/").partition("?")
        if path.endswith("/"):
            path += "index.json" if query == "json=1" else "index.html"
        elif query:
            path += "@" + query
        file = SITES / path
        if ".." in path or not file.is_file():
            return Reply(b"", 404)
        return Reply(file.read_bytes().replace(b"{MIRROR}", base.encode()), 200, checked=False)

    server.route("GET", "/sites/{path*}", answer, op="site")
    cli.env.update(CORVEL_NOCLOUD_TEST_MIRROR=base, CORVEL_DC_ANCHORS=str(server.ca_file))
    cli.sign_out()
    return server


def test_vendors_are_listed_without_a_server(cli):
    cli.sign_out()
    lines = cli("image nocloud-vendors").lines
    assert len(lines) == 16
    assert lines[0] == "ID" + " " * 14 + "  OS" + " " * 6 + "  LABEL"
    assert lines[1] == "ubuntu            linux     Ubuntu"
    assert lines[-1] == "talos             linux     Talos Linux"
    assert "centos-stream     linux     CentOS Stream" in lines

    listed = cli("image nocloud-vendors -j").json
    assert [vendor["id"] for vendor in listed][:3] == ["ubuntu", "debian", "rocky"]
    assert list(listed[12]) == ["id", "label", "os"]
    assert listed[12] == {"id": "omnios", "label": "OmniOS", "os": "illumos"}


def test_versions_are_read_from_the_vendors_catalogue(cli, vendors):
    run = cli("image nocloud-versions centos-stream")
    assert run.lines == [
        "TOKEN             SERIES            VERSION       SUPPORTED  TITLE",
        "10                centos10          10            yes        CentOS Stream 10",
        "9                 centos9           9             yes        CentOS Stream 9",
        "8                 centos8           8             no         CentOS Stream 8",
    ]
    assert "Fetching https://" in run.err
    assert vendors.calls("site")[0].headers["user-agent"] == "corveladm-fetch-nocloud"

    listed = cli("image nocloud-versions debian --format json").json
    assert listed[0] == {"token": "kestrel", "series": "kestrel", "version": "12.8",
                         "title": "Debian 12.8 (kestrel) — stable", "supported": True}
    assert cli("image nocloud-versions openbsd --format yaml").out.startswith("- token: latest\n")


@pytest.mark.parametrize(
    "vendor, first",
    [("ubuntu", "oracular"), ("rocky", "10"), ("alma", "10"), ("fedora", "42"), ("oracle", "10"),
     ("opensuse", "16.0"), ("alpine", "3.21"), ("arch", "latest"), ("freebsd", "15.0"),
     ("omnios", "stable"), ("vesprix", "latest"), ("talos", "latest")],
)
def test_every_vendor_lists_its_releases(cli, vendors, vendor, first):
    assert cli("image nocloud-versions", vendor, "-j").json[0]["token"] == first


def test_a_vendor_that_cannot_be_read_is_named(cli, vendors):
    vendors.close()
    run = cli("image nocloud-versions fedora")
    run.fails(1, "listing Fedora releases")
    assert run.out == ""
    # Ubuntu's catalogue has a table of series to fall back on.
    run = cli("image nocloud-versions ubuntu")
    assert "warning: Ubuntu Simple Streams listing failed" in run.ok().err
    assert run.column("TOKEN") == ["noble", "jammy", "focal", "oracular"]


def test_an_empty_catalogue_lists_no_releases(cli, vendors):
    vendors.route("GET", "/sites/alpinelinux.example/releases.json",
                  Reply({"latest_stable": "v1", "release_branches": []}, checked=False))
    assert cli("image nocloud-versions alpine").lines == ["(no releases)"]
    assert cli("image nocloud-versions alpine -j").json == []


@pytest.fixture
def store(api):
    api.state.image_object_store = {"configured": True, "bucket": "images"}


def test_a_build_is_followed_to_the_registered_image(cli, api, store):
    run = cli("image fetch-nocloud centos-stream latest --global")
    operation = api.call("image_build_start")
    assert operation.json == {"release": "latest", "target": {"kind": "global"},
                              "vendor": "centos-stream"}
    image = api.one("Image")
    started = run.lines[0].removeprefix("image build started: operation ")
    assert run.lines == [
        f"image build started: operation {started}",
        f"  operation {started}: running",
        f"  operation {started}: succeeded",
        f"registered image {image['id']} ({image['name']} {image['version']})",
    ]
    assert api.calls()[0].op == "image_object_store_view"

    run = cli("image fetch-nocloud ubuntu 24.04 --global -j")
    assert run.lines[0].startswith("image build started: operation ")
    assert run.lines[1].endswith(": running")
    assert json.loads("\n".join(run.lines[3:]))["version"] == "24.04"


def test_a_build_can_be_left_to_run(cli, api, store):
    run = cli("image fetch-nocloud rocky 9 --global --no-wait")
    operation = run.lines[0].split()[-1]
    assert run.lines == [f"image build started: operation {operation}",
                         f"watch with: corveladm operation show {operation}"]
    assert not api.calls("operation_view")
    assert list(cli("image fetch-nocloud rocky 9 --global --no-wait -j").json) == ["operation_id"]


def test_the_owner_is_resolved_then_checked(cli, api, store):
    silo = api.add("Silo", name="acme")
    tenant = api.add("Tenant", name="shop", silo_id=silo["id"])
    cli("image fetch-nocloud alma 9 --tenant shop --no-wait").ok()
    assert api.call("image_build_start").json["target"] == {"kind": "tenant",
                                                            "tenant_id": tenant["id"]}

    # Exactly one owner flag: the parser's group, refused before anything is asked.
    asked = len(api.calls())
    for flags, message in (("", "the following required arguments were not provided"),
                           ("--silo acme --tenant shop", "cannot be used with"),
                           ("--global --silo acme", "cannot be used with")):
        cli(f"image fetch-nocloud alma 9 {flags}").fails(2, message)
    assert len(api.calls()) == asked


def test_no_build_starts_without_an_object_store(cli, api):
    cli("image fetch-nocloud debian latest --global").fails(
        1, "no image object store is configured; the build CN has nowhere to upload")
    assert not api.calls("image_build_start")


@pytest.mark.parametrize(
    "outputs, message",
    [([None, {"id": "x"}], "register_image step has no output (operation not finished?)"),
     (["a text"], "parsing register_image output as an Image"),
     ([], "operation has no register_image step")],
)
def test_the_image_is_the_output_of_the_first_register_step(cli, api, store, outputs, message):
    steps = [api.make("OperationStep", label="register_image", status="succeeded", output=output)
             for output in outputs]
    if not outputs:
        steps = [api.make("OperationStep", name="register_image", label="register", status="succeeded")]
    operation = api.add("OperationDetail", kind="image-build", state="succeeded", steps=steps)
    api.reply("image_build_start", {"operation_id": operation["id"]}, status=201)
    cli("image fetch-nocloud arch latest --global").fails(1, message)


def test_an_image_may_come_as_its_values_in_order(cli, api, store):
    image = api.make("Image", name="arch", version="20260501.99")
    members = ["compatibility", "created_at", "description", "grants", "id", "name", "os", "public",
               "scope", "sha256", "size_bytes", "source_url", "version"]
    step = api.make("OperationStep", label="register_image", status="succeeded",
                    output=[image.get(member) for member in members])
    operation = api.add("OperationDetail", kind="image-build", state="succeeded", steps=[step])
    api.reply("image_build_start", {"operation_id": operation["id"]}, status=201)
    assert cli("image fetch-nocloud arch latest --global").lines[-1] == (
        f"registered image {image['id']} (arch 20260501.99)")
