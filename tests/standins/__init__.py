"""Stand-ins for the services that the programs talk to. tests/README.md shows them by example."""

from .service import StandIn
from .values import new_id, timestamp
from .wire import Refusal, Reply

__all__ = ["Refusal", "Reply", "StandIn", "new_id", "timestamp"]
