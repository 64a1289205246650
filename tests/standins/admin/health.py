"""The daemon's own health: up, unless a test says otherwise."""

from . import behaviour


@behaviour.defaults("HealthResponse")
def healthy(api, fields):
    return {"status": "ok"}
