"""Hand-written behaviour of a service, gathered from the modules of its package."""

import functools
import importlib
import pkgutil

from .description import Operation


class Behaviour:
    """Decorators with which a family's module says what the generic rules cannot know."""

    def __init__(self):
        self.handlers = {}
        self.routes = []
        self.default_fields = {}
        self.setups = []

    def on(self, *ops):
        """`handler(api, call)` answers these operations; `call.proceed()` is the generic answer."""
        return functools.partial(_register, self.handlers, ops)

    def route(self, op, method, path, secured=True):
        """As `on`, for a route that the description lacks."""
        self.routes.append(Operation(op, method, path, described=False, secured=secured))
        return self.on(op)

    def defaults(self, *kinds):
        """`function(api, fields)` gives the members that a new record gets unless it has them."""
        return functools.partial(_register, self.default_fields, kinds)

    def setup(self, function):
        """`function(api)` runs for each new stand-in, to prepare `api.state`."""
        self.setups.append(function)
        return function


def _register(table, names, function):
    for name in names:
        if name in table:
            raise ValueError(f"{name} already belongs to {table[name].__module__}")
        table[name] = function
    return function


@functools.cache
def load(service):
    """The behaviour in `standins/<service>/`. None gives an empty one."""
    if service is None:
        return Behaviour()
    package = importlib.import_module(f"{__package__}.{service}")
    for module in pkgutil.iter_modules(package.__path__):
        importlib.import_module(f"{package.__name__}.{module.name}")
    return package.behaviour
