"""The image catalogue, the object store behind content uploads, and an upstream image service.

An image belongs to its scope: `api.add("Image", silo=silo)` makes a silo's image, and a tenant, a
project or a user the same. The object store takes any PUT below `/image-store/`. The upstream
service, which in truth lies outside the data center, is served below `/lumvex/` to anybody;
`add_upstream_image` gives it an image, and a test reaches it over `api.https()`.

The image object store's settings start unconfigured and keep what is put; the secret is kept
apart, in `api.state.image_object_store_secret`, as no reply carries it.
"""

import hashlib
import json
import re

from .. import Refusal, Reply, timestamp
from . import behaviour
from .operations import begin_operation

STORE = "/image-store/"
UPSTREAM = "/lumvex/images"
_OWNERS = ("project", "tenant", "silo", "user")  # the nearest first


@behaviour.setup
def prepare(api):
    api.state.image_objects = {}  # key -> bytes
    api.state.upstream_images = {}  # uuid -> (manifest, blob)
    api.state.image_object_store = {"configured": False}
    api.state.image_object_store_secret = None


@behaviour.on("image_object_store_view")
def object_store_settings(api, call):
    return api.state.image_object_store


@behaviour.on("image_object_store_update")
def configure_object_store(api, call):
    settings = dict(call.json)
    api.state.image_object_store_secret = settings.pop("secret_access_key")
    api.state.image_object_store = {"configured": True, **settings}
    return api.state.image_object_store


def add_upstream_image(api, blob, **manifest):
    """Gives the upstream service an image whose one file is `blob`, and gives its manifest."""
    file = {"compression": "gzip", "size": len(blob), "sha1": hashlib.sha1(blob).hexdigest()}
    manifest = api.make("Manifest", **{"files": [file], **manifest})
    api.state.upstream_images[manifest["uuid"]] = (manifest, blob)
    return manifest


def scope_of(fields):
    for owner in _OWNERS:
        if fields.get(f"{owner}_id"):
            return {"kind": owner, f"{owner}_id": str(fields[f"{owner}_id"])}
    return {"kind": "public"}


@behaviour.defaults("Image")
def image(api, fields):
    scope = fields.get("scope") or scope_of(fields)
    return {"scope": scope, "public": scope["kind"] == "public"}


def in_view(api, call):
    """The scopes that a listing shows: a tenant and a project see what they can use."""
    selector, query = call.query["scope"], call.query
    if selector in ("public", "user"):
        return [{"kind": selector}]
    if selector == "silo":
        return [{"kind": "silo", "silo_id": query.get("silo")}]

    owners = {"project": query.get("project"), "tenant": query.get("tenant")}
    if owners["project"]:
        owners["tenant"] = owner_of(api.store.get("Project", owners["project"]), "tenant_id")
    if owners["tenant"]:
        owners["silo"] = owner_of(api.store.get("Tenant", owners["tenant"]), "silo_id")
    held = [{"kind": kind, f"{kind}_id": str(id)} for kind, id in owners.items() if id]
    return [{"kind": "public"}, *held]


def owner_of(record, link):
    return {**record.place, **record}.get(link)


@behaviour.on("image_list")
def listing(api, call):
    wanted = in_view(api, call)

    def shown(scope):
        return any(all(scope.get(name) == value for name, value in want.items()) for want in wanted)

    return [image for image in api.all("Image") if shown(image["scope"])]


@behaviour.on("image_create")
def create(api, call):
    if not re.fullmatch("[0-9a-f]{64}", call.json["sha256"]):
        raise Refusal(400, "sha256 must be 64 lowercase hex chars", error_code="InvalidRequest")
    created = call.proceed()
    return api.update(created, public=created["scope"]["kind"] == "public")


def owner_scope(target):
    kind = {"global": "public"}.get(target["kind"], target["kind"])
    return {name: value for name, value in {**target, "kind": kind}.items()}


@behaviour.on("image_promote")
def promote(api, call):
    found = api.store.get("Image", call.params["image"])
    scope = owner_scope(call.json["owner"])
    return api.update(found, scope=scope, public=scope["kind"] == "public")


@behaviour.on("image_import_create")
def import_image(api, call):
    source, target = call.json["source"], call.json["target"]
    manifest = source["manifest"]
    files = manifest["files"]
    return Reply(
        api.add(
            "Image",
            name=manifest["name"],
            version=manifest["version"],
            os=manifest["os"],
            description=manifest.get("description", ""),
            size_bytes=files[0]["size"] if files else 0,
            sha256=source["sha256"],
            source_url=source["dorva_url"],
            scope=owner_scope(target),
            public=target["kind"] == "global",
        ),
        201,
    )


def object_key(image_id):
    return f"{image_id}/file"


@behaviour.on("system_image_content_upload_start")
def start_upload(api, call):
    found = api.store.get("Image", call.params["image_id"])
    url = f"{api.url}{STORE}{object_key(found.key)}"
    signed = f"{url}?X-Amz-Expires=3600&X-Amz-Signature=feed"
    return Reply({"upload_url": signed, "source_url": url, "expires_at": timestamp(hours=1)}, 201)


@behaviour.on("system_image_content_upload_commit")
def commit_upload(api, call):
    found = api.store.get("Image", call.params["image_id"])
    if object_key(found.key) not in api.state.image_objects:
        raise Refusal(409, "nothing was uploaded", error_code="Conflict")
    return api.update(found, source_url=f"{api.url}{STORE}{object_key(found.key)}")


@behaviour.route("image_object_put", "PUT", STORE + "{key*}", secured=False)
def put_object(api, call):
    api.state.image_objects[call.params["key"]] = call.body
    return Reply(None, 200)


def as_sent(document):
    """The service's own JSON, which no description of the control plane speaks for."""
    return json.dumps(document).encode()


@behaviour.route("lumvex_image_list", "GET", UPSTREAM, secured=False)
def upstream_list(api, call):
    return as_sent([manifest for manifest, _ in api.state.upstream_images.values()])


def upstream(api, call):
    if call.params["uuid"] not in api.state.upstream_images:
        raise Refusal(404, "no such image")
    return api.state.upstream_images[call.params["uuid"]]


@behaviour.route("lumvex_image_view", "GET", UPSTREAM + "/{uuid}", secured=False)
def upstream_manifest(api, call):
    return as_sent(upstream(api, call)[0])


@behaviour.route("lumvex_image_file", "GET", UPSTREAM + "/{uuid}/file", secured=False)
def upstream_file(api, call):
    return upstream(api, call)[1]


@behaviour.on("image_build_start")
def start_image_build(api, call):
    """A build that fetches, converts and registers an image of the vendor's release, watched as an
    operation; its `register_image` step carries the image that it registered."""
    build = call.json
    image = api.add("Image", name=f"{build['vendor']}-{build['release']}", version=build["release"])
    steps = [
        api.make("OperationStep", index=index, name=label, label=label, action_name=label,
                 status="succeeded", output=output)
        for index, (label, output) in enumerate(
            [("fetch_image", None), ("convert_image", None), ("register_image", image)]
        )
    ]
    operation = begin_operation(api, "image-build", ["running", "succeeded"], steps=steps)
    return Reply({"operation_id": operation.key}, 201)
