"""The stand-in host: a sandbox with the platform's tools faked. See README.md beside this file."""

from .fixture import StandinHost

__all__ = ["StandinHost"]
