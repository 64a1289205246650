"""What the simulated control plane knows of itself: settings, audit log and cluster intent."""

import json
from pathlib import Path

from standins import timestamp
from standins.admin.intent import commit_intent
from standins.admin.settings import add_setting

EXAMPLE = Path(__file__).parents[2] / "examples" / "single-node"

# key -> (default, description)
SETTINGS = {
    "image_pins.held": ([], "Image pins that the intent reconciler leaves alone"),
    "preview.domains": (["preview.cloud.example"], "Where sandbox previews are served"),
    "sandbox.feature.desktop": ("off", "Sandboxes with a desktop"),
    "sandbox.feature.fork": ("on", "Forking a running sandbox"),
    "sweeper.interval_secs": (60, "How often stale claims are swept"),
}


def build(api):
    for key, (default, description) in SETTINGS.items():
        add_setting(api, key, default, description=description)

    for hours, action in ((50, "instance_create"), (6, "instance_stop")):
        api.add("AuditEvent", action=action, ts=timestamp(hours=-hours))

    answers, facts = (
        json.loads((EXAMPLE / name).read_text()) for name in ("answers.json", "facts.json")
    )
    commit_intent(api, answers, facts, imported_at=timestamp(days=-200))
