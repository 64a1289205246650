"""Files that a test cannot simply write."""

import gzip
import io
import os
import tarfile


def someone_else_s(path):
    """Gives `path` to another user. Only root can, so anyone else gets one of root's instead."""
    if os.geteuid() != 0:
        return "/" if path.is_dir() else "/etc/passwd"
    os.chown(path, 65534, -1)
    return path


def tarball(entries):
    """A gzip-compressed tar of (kind, name, value): a "file" of text, "zeros" of a size, a
    "symlink" or a "hardlink" to a target, a "fifo" or a "chr" device. Python writes what GNU tar
    refuses to: "..", absolute names and links that leave the folder."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w") as tar:
        for kind, name, value in entries:
            info = tarfile.TarInfo(name)
            data = b""
            if kind == "file":
                data = value.encode()
                info.size, info.mode = len(data), 0o755
            elif kind == "zeros":
                data = bytes(value)
                info.size = value
            elif kind == "symlink":
                info.type, info.linkname = tarfile.SYMTYPE, value
            elif kind == "hardlink":
                info.type, info.linkname = tarfile.LNKTYPE, value
            elif kind in ("fifo", "chr"):
                info.type = tarfile.FIFOTYPE if kind == "fifo" else tarfile.CHRTYPE
            tar.addfile(info, io.BytesIO(data))
    return gzip.compress(raw.getvalue(), 9)
