"""What the identity service does beyond the generic rules. Every module here is found by itself."""

from ..behaviour import Behaviour

behaviour = Behaviour()
