"""tools/check-floors over a small program of its own: a climbing include fails, by file and line."""

import subprocess
from pathlib import Path

import pytest

TOOL = Path(__file__).resolve().parents[2] / "tools" / "check-floors"

TABLE = """# Architecture

```floors
program app/prog
  floor main.cpp
  floor engine/
  floor *
{extra}```
"""

FILES = {
    "app/prog/main.cpp": '#include "prog/engine/run.hpp"\n#include "prog/ground.hpp"\n',
    "app/prog/engine/run.hpp": '#pragma once\n#include "prog/ground.hpp"\n',
    "app/prog/ground.hpp": "#pragma once\n",
    "app/prog/engine/tests/run_test.cpp": '#include "prog/main.cpp"\n',
}


def check(tmp_path, extra="", files=None):
    for name, text in {**FILES, **(files or {})}.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    (tmp_path / "docs").mkdir(exist_ok=True)
    (tmp_path / "docs/architecture.md").write_text(TABLE.format(extra=extra))
    subprocess.run(["git", "init", "-q"], cwd=tmp_path, check=True)
    subprocess.run(["git", "add", "-A"], cwd=tmp_path, check=True)
    return subprocess.run([TOOL], cwd=tmp_path, capture_output=True, text=True)


def test_includes_from_below_and_tests_pass(tmp_path):
    done = check(tmp_path)
    assert (done.returncode, done.stdout) == (0, "")


CLIMB = '#pragma once\n\n#include "prog/engine/run.hpp"\n'


@pytest.mark.parametrize("extra, files, said", [
    ("", {"app/prog/ground.hpp": CLIMB},
     "app/prog/ground.hpp:3: includes prog/engine/run.hpp, 1 floor(s) above its own"),
    ("", {"app/prog/engine/deep/x.cpp": '#include "../../main.cpp"\n'},
     "app/prog/engine/deep/x.cpp:1: includes ../../main.cpp, 1 floor(s) above its own"),
    ("", {"app/prog/tools/x.cpp": ""},
     "app/prog/tools/x.cpp: stands on no floor of app/prog in docs/architecture.md"),
    ("  except ground.hpp: walks the engine\n", {},
     "app/prog/ground.hpp: no longer climbs: remove it from the floors of docs/architecture.md"),
])
def test_what_climbs_or_is_not_true_is_named(tmp_path, extra, files, said):
    done = check(tmp_path, extra, files)
    assert done.returncode == 1
    assert done.stdout.splitlines() == [said]


def test_an_exception_with_its_reason_may_climb(tmp_path):
    done = check(tmp_path, "  except ground.hpp: walks the engine\n", {"app/prog/ground.hpp": CLIMB})
    assert (done.returncode, done.stdout) == (0, "")
    done = check(tmp_path, "  except ground.hpp\n", {"app/prog/ground.hpp": CLIMB})
    assert done.returncode != 0 and "gives no reason" in done.stderr
