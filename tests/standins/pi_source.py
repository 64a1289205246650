"""The build store of a platform-image source, as the Vesprix releases lay it out: a pointer to the
newest stamp, and for each release a directory listing with its tarballs and sums file."""

import json

_SUMS = "sha256sums.txt"


def release_dir(stamp):
    return f"/builds/platform/release-{stamp[:8]}-{stamp}/platform"


def serve_release(web, stamp, loader=True):
    """Adds a release to `web` (a bare `standin()`) and makes it the newest. Without `loader` the
    release has no boot tarball."""
    tarballs = [f"platform-release-{stamp}.tgz"] + ([f"boot-release-{stamp}.tgz"] if loader else [])
    listing = "\n".join(json.dumps({"name": name, "type": "object"}) for name in [*tarballs, _SUMS])
    sums = "".join(f"{digit * 64}  {name}\n" for digit, name in zip("ab", tarballs))

    web.route("GET", "/Vesprix/latest", f"/public/Vesprix/{stamp}\n", op="latest")
    web.route("GET", f"{release_dir(stamp)}/", listing, op=f"listing {stamp}")
    web.route("GET", f"{release_dir(stamp)}/{_SUMS}", sums)
    return web
