"""The completion scripts, loaded into real interactive shells and driven with the Tab key."""

import re

import pytest

PROGRAM = "completion-sample"

# How each shell starts, and what loads the script.
SHELLS = {
    "bash": ("bash --norc -i", "source ./script"),
    "zsh": ("zsh -f -i", "autoload compinit; compinit -u -D; source ./script"),
    "zsh-fpath": ("zsh -f -i", "fpath=($PWD $fpath); autoload compinit; compinit -u -D"),
    "fish": ("fish --no-config -i", "source ./script"),
    "elvish": ("elvish -norc", "eval (slurp < script)"),
}

# What is typed before Tab, and the words that the program then receives. Each completion has one
# answer, so a wrong offer beside the right one fails too.
CASES = [
    ("ins", "instance"),
    ("vm ex", "vm export"),
    ("-j --endpoint completion instance li", "-j --endpoint completion instance list"),
    ("--endpoint=x instance li", "--endpoint=x instance list"),
    ("instance le", "instance le"),
    ("instance ls --j", "instance ls --json"),
    ("instance ls --format ta", "instance ls --format table"),
    ("instance ls --format=ya", "instance ls --format=yaml"),
    ("instance export --format ta", "instance export --format tar"),
    ("instance export --fo", "instance export --format"),
    ("instance export --fa", "instance export --fa"),
    ("instance export --file note", "instance export --file notes.txt"),
    ("instance export --endpoint note", "instance export --endpoint note"),
    ("completion pow", "completion powershell"),
    ("help ins", "help instance"),
]


@pytest.fixture
def sample(program):
    return program(PROGRAM)


@pytest.mark.parametrize("shell", SHELLS)
def test_tab_completes_in_a_real_shell(sample, shell):
    command, load = SHELLS[shell]
    script = sample("completion", command.split()[0]).ok().out
    for name in ("script", f"_{PROGRAM}"):
        sample.file(name, script)
    sample.file("notes.txt", "")
    # Stands in for the program, so that the completed line can be read back from the terminal.
    sample.tool(PROGRAM, 'echo "<<$*>>"')
    terminal = sample.terminal(command.split(), size=(50, 200))

    def run(keys):
        return terminal.keys(keys).expect(re.compile("<<(.*?)>>", re.S)).match[1]

    run(f"{load}; {PROGRAM} loaded\n")
    # The first Enter may only accept the completion; otherwise the second is an empty line.
    assert [(typed, run(f"{PROGRAM} {typed}\t\n\n")) for typed, _ in CASES] == CASES


def test_powershell_script_registers_a_completer_and_quotes_its_texts(sample):
    script = sample("completion powershell").ok().out
    assert f"Register-ArgumentCompleter -Native -CommandName '{PROGRAM}'" in script
    assert "'list\tList a node''s instances'" in script
