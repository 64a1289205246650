"""What is measured, and against what.

A case is handed a program and an empty stand-in, and gives rows of the table. It first runs its
jobs once and checks what they did, which also cans the replies. Each module of this folder holds
the cases of one area in its `CASES`; the program's own come first, the others in the order of
their names.
"""

import importlib
import pkgutil

_AREAS = sorted(info.name for info in pkgutil.iter_modules(__path__))
_AREAS.remove("client")

CASES = [
    case
    for area in ["client", *_AREAS]
    for case in importlib.import_module(f"{__name__}.{area}").CASES
]
