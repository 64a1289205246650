"""Files that a test cannot simply write."""

import os


def someone_else_s(path):
    """Gives `path` to another user. Only root can, so anyone else gets one of root's instead."""
    if os.geteuid() != 0:
        return "/" if path.is_dir() else "/etc/passwd"
    os.chown(path, 65534, -1)
    return path
