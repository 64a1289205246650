"""The guest's first boot: clears the provisioning marker after a delay, fails, or does nothing.

A founder zone of genesis goes on as its own software would: the FoundationDB zone writes its
genesis authorization when its metadata grants one, and the control-plane zone prints its
one-time root passwords into its bootstrap logs and answers its health socket until the host ends.
"""

import json
import sys
import time
from pathlib import Path

from health import health_server

zonepath, plan = sys.argv[1], json.loads(sys.argv[2])
time.sleep(plan.get("delay", 0))
root = Path(zonepath) / "root"
markers = root / "var" / "svc"
if plan["outcome"] == "failed":
    (markers / "provision_failure").write_text(plan.get("message", "provisioning failed") + "\n")
if plan["outcome"] in ("provisioned", "failed"):
    (markers / "provisioning").unlink(missing_ok=True)


def write(path, text):
    path = root / path.lstrip("/")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


if plan.get("kind") == "fdb":
    metadata = json.loads((Path(zonepath) / "config" / "metadata.json").read_text())
    if metadata["customer_metadata"].get("corvel:fdb_genesis") == "true":
        write("/data/fdb-genesis.pending", "730\n")
    secret = metadata["customer_metadata"].get("corvel:fdb_cluster_secret", "")
    peers = metadata["customer_metadata"].get("corvel:fdb_cluster_peers", "")
    write("/data/etc/fdb/fdb.cluster", f"corvel:{secret}@{peers}\n")
elif plan.get("kind") == "corveld":
    write("/data/state/corveld/server.out",
          f"corveld: bootstrap administrator created\none-time password: {plan['password']}\n")
    write("/data/state/duzazadov/server.out",
          f"duzazadov: root realm seeded\nroot password: {plan['sso_password']}\n")
    health_server(root / "data" / "run" / "corveld.sock").serve_forever()
