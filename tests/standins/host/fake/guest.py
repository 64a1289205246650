"""The guest's first boot: clears the provisioning marker after a delay, fails, or does nothing."""

import json
import sys
import time
from pathlib import Path

zonepath, plan = sys.argv[1], json.loads(sys.argv[2])
time.sleep(plan.get("delay", 0))
markers = Path(zonepath) / "root" / "var" / "svc"
if plan["outcome"] == "failed":
    (markers / "provision_failure").write_text(plan.get("message", "provisioning failed") + "\n")
if plan["outcome"] in ("provisioned", "failed"):
    (markers / "provisioning").unlink(missing_ok=True)
