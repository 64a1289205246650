"""Every tool module, imported for the forms it registers."""

import disk_tools  # noqa: F401
import net_tools  # noqa: F401
import svc_tools  # noqa: F401
import system_tools  # noqa: F401
import zfs_tools  # noqa: F401
import zone_tools  # noqa: F401
