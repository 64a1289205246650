"""Faults that every command of corveladm meets. tests/README.md says how a new one joins in."""
