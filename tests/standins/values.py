"""Believable values for the scalars that a test leaves unsaid."""

import itertools
import re
import uuid
from datetime import datetime, timedelta, timezone

LONG_AGO = "2026-01-02T03:04:05Z"

# Texts that the description leaves free, and that the programs read a meaning from.
_MEANINGFUL = {("EvidenceQuantity", "value"): "0"}

_serial = itertools.count(1)


def new_id():
    return str(uuid.uuid4())


def timestamp(**offset):
    """Now, moved by the arguments of a timedelta: `timestamp(hours=-2)`."""
    moment = datetime.now(timezone.utc) + timedelta(**offset)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def sample_text(schema, field, owner):
    """A text for the member `field` of the record `owner`. Whatever may be a key is unique."""
    serial = next(_serial)
    high, low = divmod(serial % 65536, 256)

    match schema.get("format"):
        case "uuid":
            return new_id()
        case "date-time":
            return timestamp(hours=1) if "expires" in field else LONG_AGO
        case "date":
            return LONG_AGO[:10]
        case "ip" | "ipv4":
            return f"10.99.{high}.{low}"
        case "ipv6":
            return f"fd00::{serial % 65535 + 1:x}"

    if (owner, field) in _MEANINGFUL:
        return _MEANINGFUL[owner, field]
    if field == "description":
        return ""
    if field == "sha256":
        return f"{serial:064x}"
    if field == "mac":
        return f"02:00:00:00:{high:02x}:{low:02x}"
    stem = re.sub(r"(?<!^)(?=[A-Z])", "-", owner) if field == "name" else field
    return f"{stem.lower().replace('_', '-') or 'text'}-{serial}"
