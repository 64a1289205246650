"""The table of the fake's tools: where each stands in the sandbox and the argv forms it answers.

A tool module declares its forms with `@form(tool, pattern, ...)` over a handler that takes the
call and the match and returns the exit code (None for 0). The launcher makes the overlay of
symlinks from `PATHS`, and the coverage check compares `FORMS` with the tests' examples.
"""

from pathlib import Path

from patterns import Pattern

# Where each tool is installed; a tool named by several paths is one tool.
PATHS = {}
FORMS = []


class Form:
    def __init__(self, tool, pattern, handler, unlocked=False):
        self.tool = tool
        self.pattern = pattern
        self.handler = handler
        # Runs without the state's lock, for a stream that never ends or a call that waits.
        self.unlocked = unlocked


# The programs that stay real, under the names the callers use: (path in the sandbox, program).
REAL = {
    "gtar": ("/usr/bin/gtar", "/usr/bin/tar"),
    # The host's own script for the install stick, which bash sources; it stands beside this file.
    "usb-key.sh": ("/usr/lib/kvq/usb-key.sh", str(Path(__file__).with_name("usb-key.sh"))),
}

# The argv forms of real programs that the callers use: not answered here, but tested all the same.
REAL_FORMS = [
    Form("gtar", Pattern("-tzf {file}"), None),
    Form("gtar", Pattern("-C {dir} --no-overwrite-dir -xzf {file}"), None),
    Form("sh", Pattern("-c {script} cp-config {from} {to}"), None),
    Form("mktemp", Pattern("-d {template}"), None),
    Form("getconf", Pattern("PAGESIZE"), None),
    Form("cp", Pattern("-rp {from} {to}"), None),
    Form("bash", Pattern("-c {script} seed {from} {to}"), None),
    Form("bash", Pattern("-c {script}"), None),
]


def tool(name, *paths):
    PATHS[name] = list(paths)


def form(name, *patterns, unlocked=False):
    def register(handler):
        for text in patterns:
            FORMS.append(Form(name, Pattern(text), handler, unlocked))
        return handler

    return register


def find(name, argv, forms=None):
    """The form that argv matches; of several, the one that names the most of its words."""
    best = (None, None)
    for entry in FORMS if forms is None else forms:
        if entry.tool == name and (found := entry.pattern.match(argv)) is not None:
            if best[0] is None or entry.pattern.literals(found) > best[0].pattern.literals(best[1]):
                best = (entry, found)
    return best
