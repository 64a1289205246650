"""What an upstream image service offers, and bringing one of its images into a silo."""

import hashlib

import pytest

from standins.admin.images import add_upstream_image

BLOB = b"zfs stream " * 1000


@pytest.fixture
def upstream(cli, api):
    """The upstream service's base URL, under an authority that is a data center's anchor."""
    cli.env["CORVEL_DC_ANCHORS"] = str(api.ca_file)
    return api.https() + "/lumvex"


def test_avail_lists_the_upstream_catalogue_without_the_control_plane(cli, api, upstream):
    first = add_upstream_image(api, BLOB, name="Base-64", os="vesprix", type="zone-dataset")
    add_upstream_image(api, b"", name="minimal-with-a-name-of-30-chars", files=[])
    cli.sign_out()

    lines = cli(f"image avail --source {upstream}//").lines
    assert lines[0].split() == ["UUID", "NAME", "VERSION", "OS", "TYPE", "SIZE"]
    assert lines[1].split()[:2] == [first["uuid"], "Base-64"]
    assert lines[1].split()[-1] == str(len(BLOB))
    assert lines[2].split()[-1] == "0"
    long_name = "minimal-with-a-name-of-30-chars"
    assert lines[2].index(long_name) + len(long_name) + 2 == lines[2].index(lines[2].split()[2])

    found = cli(f"image avail --source {upstream} --name bASE -j").json
    assert [manifest["name"] for manifest in found] == ["Base-64"]
    assert cli(f"image avail --source {upstream} --name nothing").lines == ["(no images)"]
    assert cli(f"image avail --source {upstream} --name nothing -j").json == []
    assert {call.op for call in api.calls()} == {"lumvex_image_list"}


@pytest.mark.parametrize("source", ["http://images.example", "HTTPS://images.example/", "/"])
def test_only_https_is_spoken_upstream(cli, api, source):
    shown = source.rstrip("/")
    cli("image avail --source", source).fails(1, f'LUMVEX source must be https:// (got "{shown}")')
    cli("image import", "0" * 32, "--source", source).fails(1, "plain HTTP is not an authenticity")
    assert not api.calls()


def test_a_source_that_does_not_answer_is_named_as_the_connection_that_failed(cli, api):
    source = "https://127.0.0.1:1/lumvex"
    run = cli("image avail --source", source).fails(1, "error (Connect): could not connect to "
                                                       "https://127.0.0.1:1 (")
    assert f"while: fetching {source}/images" in run.err
    assert "parsing" not in run.err and "endpoint" not in run.err and "whoami" not in run.err


def test_the_configured_source_comes_before_the_default(cli, api, upstream):
    add_upstream_image(api, BLOB, name="configured")
    cli.configure(lumvex_sources={"sources": [upstream]})
    assert cli("image avail").column("NAME") == ["configured"]

    cli.configure(lumvex_sources={"sources": [""]})
    cli("image avail").fails(1, '(got "")')


def test_import_registers_the_verified_blob_in_a_silo(cli, api, upstream):
    silo = api.add("Silo", name="default")
    manifest = add_upstream_image(api, BLOB, name="base", version="24")
    url = f"{upstream}/images/{manifest['uuid']}"

    imported = cli(f"image import {manifest['uuid']} --source {upstream}/").lines
    assert imported == [api.one("Image")["id"]]
    body = api.call("image_import_create").json
    assert body["source"] == {
        "kind": "lumvex",
        "manifest": {name: value for name, value in manifest.items() if value not in ([], {})},
        "dorva_url": f"{url}/file",
        "sha256": hashlib.sha256(BLOB).hexdigest(),
    }
    assert body["target"] == {"kind": "silo", "silo_id": silo["id"]}
    assert cli(f"image import {manifest['uuid']} --source {upstream} -j").json["name"] == "base"


def test_import_accepts_a_sha1_in_capitals(cli, api, upstream):
    api.add("Silo", name="default")
    sha1 = hashlib.sha1(BLOB).hexdigest().upper()
    file = {"compression": "gzip", "size": len(BLOB), "sha1": sha1}
    manifest = add_upstream_image(api, BLOB, files=[file])
    cli(f"image import {manifest['uuid']} --source {upstream}").ok()


@pytest.mark.parametrize(
    ("served", "complaint"),
    [
        (BLOB + b"!", f"manifest says {len(BLOB)} bytes, streamed {len(BLOB) + 1}"),
        (BLOB[:-1] + b"?", "blob sha1 mismatch: manifest says "),
        (BLOB[:-1], "blob size mismatch"),
    ],
    ids=["longer", "other", "shorter"],
)
def test_import_registers_nothing_unless_the_blob_is_what_the_manifest_says(
    cli, api, upstream, served, complaint
):
    api.add("Silo", name="default")
    manifest = add_upstream_image(api, BLOB)
    api.state.upstream_images[manifest["uuid"]] = (manifest, served)

    failed = cli(f"image import {manifest['uuid']} --source {upstream}").fails(1, complaint)
    assert f"verifying blob for {manifest['uuid']}" in failed.err
    assert not api.calls("image_import_create", "silo_list")


def test_import_stops_reading_a_blob_that_runs_past_its_size(cli, api, upstream):
    api.add("Silo", name="default")
    manifest = add_upstream_image(api, BLOB)
    served = BLOB * 2000
    api.state.upstream_images[manifest["uuid"]] = (manifest, served)

    imported = cli(f"image import {manifest['uuid']} --source {upstream}")
    failed = imported.fails(1, "blob size mismatch")
    streamed = int(failed.err.split("streamed ")[1].split()[0])
    assert len(BLOB) < streamed < len(served) / 10


def test_import_refuses_a_claimed_size_past_the_largest_image_before_reading_the_blob(
        cli, api, upstream):
    manifest = add_upstream_image(api, BLOB)
    manifest["files"][0]["size"] = 10**15
    api.state.upstream_images[manifest["uuid"]] = (manifest, BLOB * 2000)

    cli(f"image import {manifest['uuid']} --source {upstream} --timeout 5", timeout=10).fails(
        1, f"image {manifest['uuid']}'s manifest claims a blob of 1000000000000000 bytes, more "
           "than the 17592186044416 bytes of the largest image that the control plane takes")
    assert [call.op for call in api.calls()] == ["lumvex_image_view"]


def test_import_refuses_what_it_cannot_register_before_it_registers(cli, api, upstream):
    manifest = add_upstream_image(api, BLOB)
    two = add_upstream_image(api, BLOB, files=[manifest["files"][0]] * 2)
    uuid, words = manifest["uuid"], f"--source {upstream}"

    cli(f"image import {uuid} {words} --json --no-headers").fails(2)
    cli(f"image import {two['uuid']} {words}").fails(1, f"image {two['uuid']} has 2 file entries")
    cli(f"image import {'1' * 32} {words}").fails(1, "-> 404 Not Found")
    api.add("Silo", name="Default")
    cli(f"image import {uuid} {words}").fails(1, "no `default` silo found")
    cli(f"image import {uuid} {words} --silo nowhere").fails(3, "no silo")
    cli("image import not-a-uuid").fails(2)
    assert not api.calls("image_import_create")

    api.fail("image_import_create", 409, "already imported")
    cli(f"image import {uuid} {words} --silo Default").fails(1, "registering image in silo")
