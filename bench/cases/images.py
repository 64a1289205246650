"""Image content, from an upstream service and into the object store, in little memory."""

import hashlib

from standins.admin.images import add_upstream_image

from ..case import MIB, Row, corveladm, fails, pattern

def image_import(cli, api):
    api.add("Silo", name="default")
    blob = pattern(300 * MIB)
    manifest = add_upstream_image(api, blob)
    words = ["image", "import", manifest["uuid"], "--source", api.https() + "/lumvex"]
    job = corveladm(cli, api, *words, env={"CORVEL_DC_ANCHORS": api.ca_file})

    flipped = blob[:-1] + bytes([blob[-1] ^ 1])
    for served in (blob + b"!", flipped):
        api.state.upstream_images[manifest["uuid"]] = (manifest, served)
        assert fails(job), "a blob that is not the manifest's is refused"
    assert not api.all("Image"), "and nothing is registered"
    api.state.upstream_images[manifest["uuid"]] = (manifest, blob)
    assert job.output().strip() == api.one("Image")["id"]

    yield Row("`image import` of a 300 MiB blob", job, most_mib=32, runs=3)


def image_upload(cli, api):
    content = pattern(200 * MIB)
    path = cli.file("image.zfs.gz", content)
    sha256 = hashlib.sha256(content).hexdigest()
    image = api.add("Image", size_bytes=len(content), sha256=sha256, scope={"kind": "system"})
    job = corveladm(cli, api, "image", "upload", image["id"], "--file", path, "--yes")

    def rewrite(call):
        path.write_bytes(content.upper())
        return call.proceed()

    api.on("system_image_content_upload_start", rewrite, times=1)
    assert fails(job), "a file that changed before it was sent is refused"
    assert not api.calls("system_image_content_upload_commit"), "and not committed"
    path.write_bytes(content)

    # Committed without keeping the source, so that the next run uploads again.
    api.on("system_image_content_upload_commit", lambda call: {**image, "source_url": "s3://x"})
    assert job.output().startswith(f"image {image['id']} source_url ")
    assert api.state.image_objects[f"{image['id']}/file"] == content
    api.forget_calls()

    yield Row("`image upload` of 200 MiB", job, most_mib=32, runs=3)


CASES = [image_import, image_upload]
