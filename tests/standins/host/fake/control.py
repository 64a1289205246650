#!/usr/bin/python3 -S
"""Sets the fake's state from a program inside the stand-in host (the C++ tests' tests/support/
standin.hpp), under the same lock as the tools:

    control.py set KEY JSON     replaces one top-level key of the state
    control.py fail JSON        adds a fault (the fields of the pytest fixture's `fail`)
    control.py calls TOOL       the argv of every call of the tool so far, one JSON array a line
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

import state  # noqa: E402


def main(verb, *args):
    if verb == "set":
        with state.locked() as current:
            current[args[0]] = json.loads(args[1])
    elif verb == "fail":
        fault = {"times": 1, "code": 1, **json.loads(args[0])}
        with state.locked() as current:
            current["faults"].append(fault)
    elif verb == "calls":
        with open(state.FAKE_DIR / "calls.jsonl") as log:
            for line in log:
                call = json.loads(line)
                if call["tool"] == args[0]:
                    print(json.dumps(call["argv"]))
    else:
        sys.exit(f"control.py: unknown verb {verb}")


if __name__ == "__main__":
    main(*sys.argv[1:])
