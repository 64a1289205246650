"""The commands of the real tree, and a command line with which each does its work."""

import json
import shlex
import subprocess
from dataclasses import dataclass

from harness.program import BIN

from .hints import HINTS, INTERACTIVE, OFFLINE, ON_THE_HOST

# An argument that names nothing in the scene takes the first of these that its parser accepts.
SAMPLES = [
    "sample",
    "1",
    "00000000-0000-4000-8000-000000000001",
    "10.9.0.1",
    "fd00::1",
    "2026-01-02T03:00:00Z",
]


@dataclass(eq=False)
class Command:
    path: str
    arguments: list
    hint: str = ""
    variant: bool = False

    def __str__(self):
        return f"{self.path} {self.hint}" if self.variant else self.path

    def takes(self, option):
        return any(argument["option"] == option for argument in self.arguments)

    def words(self, names):
        """The hint, and a value for each needed argument that the hint leaves out."""
        hinted = [word.format_map(names) for word in shlex.split(self.hint)]
        own_positionals = hinted and not hinted[0].startswith("-")

        positionals, options = [], ["--yes"] if self.takes("yes") else []
        for argument in (argument for argument in self.arguments if argument["needed"]):
            option = argument["option"]
            if option and f"--{option}" not in hinted:
                options += [f"--{option}", *self._value(argument, names)]
            elif not option and not own_positionals:
                positionals += self._value(argument, names)
        return [*self.path.split(), *positionals, *options, *hinted]

    def _value(self, argument, names):
        name = argument["value_name"]
        if not name:
            return []
        for key in (name, name.removesuffix("_ID"), argument["option"].upper()):
            if key in names:
                return [names[key]]
        assert argument["accepts"], f"no sample suits <{name}> of `{self.path}`; see hints.py"
        return argument["accepts"][:1]


def _read_tree():
    printed = subprocess.run([BIN / "command-tree", *SAMPLES], capture_output=True, check=True)
    return {node["path"].partition(" ")[2]: node for node in json.loads(printed.stdout)}


def _commands(path):
    first, *others = [hints] if isinstance(hints := HINTS.get(path, ""), str) else hints
    arguments = TREE[path]["arguments"]
    return [Command(path, arguments, first), *(Command(path, arguments, h, True) for h in others)]


TREE = _read_tree()
COMMANDS = [command for path in TREE if TREE[path]["runs"] for command in _commands(path)]
_AWAY = OFFLINE | INTERACTIVE | ON_THE_HOST
ONLINE = [command for command in COMMANDS if command.path not in _AWAY]
