"""One of our programs, with a home of its own and an environment that holds nothing else."""

import json
import os
import shlex
from pathlib import Path

from standins import new_id
from standins.identity.sign_in import issuer_of
from standins.tokens import issue_tokens

from .processes import PATIENCE, Process, Terminal

ROOT = Path(__file__).resolve().parents[2]
BIN = Path(os.environ.get("CORVEL_BIN", ROOT / "build/dev/bin")).resolve()
# Built with a sanitizer, whose shadow memory cannot run under a bound on the address space.
SANITIZED = any(build in str(BIN) for build in ("sanitize", "threads"))

_PASSED_ON = ("ASAN_", "LSAN_", "TSAN_", "UBSAN_", "LLVM_PROFILE_")


class Program:
    def __init__(self, name, home):
        self.path = BIN / name
        self.home = home
        self._tools = home / "bin"
        self._running = []
        for folder in (self._tools, home / "tmp"):
            folder.mkdir(parents=True, exist_ok=True)

        self.env = {
            "HOME": home,
            "TMPDIR": home / "tmp",
            "PATH": f"{self._tools}:{BIN}:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "TZ": "UTC",
            "LSAN_OPTIONS": f"suppressions={ROOT}/tests/harness/leaks.supp:print_suppressions=0",
            **{name: value for name, value in os.environ.items() if name.startswith(_PASSED_ON)},
        }

    def __call__(self, line="", *words, timeout=PATIENCE, **how):
        """Runs to the end. `line` is split as a shell would; `words` follow it as they are."""
        __tracebackhide__ = True
        return self.spawn(line, *words, **how).wait(timeout)

    def spawn(self, line="", *words, **how):
        return self._start(Process, self._argv(line, words), **how)

    def pty(self, line="", *words, **how):
        return self.terminal(self._argv(line, words), **how)

    def shell(self, script, shell="bash", **how):
        """Runs a script that finds the program on its `PATH`."""
        __tracebackhide__ = True
        return self._start(Process, [shell, "-c", script], **how).wait()

    def terminal(self, argv, env=None, **how):
        """Starts any command on a terminal, in the program's home and environment."""
        return self._start(Terminal, argv, env={"TERM": "xterm", **(env or {})}, **how)

    def file(self, name, content):
        """Writes text, bytes or JSON under the home, which is the working directory too."""
        path = self.home / name
        path.parent.mkdir(parents=True, exist_ok=True)
        text = content if isinstance(content, (str, bytes)) else json.dumps(content)
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        return path

    def tool(self, name, script):
        """Puts a shell script of this name at the front of the `PATH`."""
        path = self.file(self._tools / name, f"#!/bin/sh\n{script}\n")
        path.chmod(0o755)
        return path

    def environment(self, env=None):
        """The program's environment with `env` over it, as texts; a None takes a name out."""
        merged = {**self.env, **(env or {})}
        return {name: str(value) for name, value in merged.items() if value is not None}

    def close(self):
        for run in self._running:
            run.close()

    def _argv(self, line, words):
        first = shlex.split(line) if isinstance(line, str) else line
        return [self.path, *(w if isinstance(w, bytes) else str(w) for w in (*first, *words))]

    def _start(self, kind, argv, env=None, cwd=None, **how):
        self._running.append(kind(argv, self.environment(env), cwd or self.home, **how))
        return self._running[-1]


class Corveladm(Program):
    """`corveladm`, signed in to a stand-in through the environment."""

    def __init__(self, home, api):
        super().__init__("corveladm", home)
        self._api = api
        self.config_path = home / ".config/corvel/corveladm/config.json"
        self.env.update(CORVELADM_ENDPOINT=api.url, CORVELADM_API_KEY=api.token)

    @property
    def config(self):
        return json.loads(self.config_path.read_text())

    def configure(self, **members):
        """Sets members of `config.json`, which starts out with the stand-in's endpoint."""
        present = self.config if self.config_path.exists() else {"endpoint": self._api.url}
        self.file(self.config_path, {**present, **members}).chmod(0o600)

    def scope(self, **records):
        """Stores a default silo, tenant or project, each as a record or an id."""
        self.configure(scope={name: getattr(r, "key", r) for name, r in records.items()})

    def sign_out(self):
        """Takes the endpoint and the key out of the environment."""
        self.env.update(CORVELADM_ENDPOINT=None, CORVELADM_API_KEY=None)

    def sign_in(self, identity=None, realm=None, **lives):
        """Signs in through `config.json` instead of the environment, and gives the tokens.

        They are the control plane's, or those of a realm of the identity service.
        """
        self.sign_out()
        provider = {"kind": "corveld"}
        if identity:
            issuer = issuer_of(identity, realm.key if realm else new_id())
            provider = {"kind": "duzazadov", "issuer": issuer, "client_id": "corveladm"}
            self.configure(duzazadov_issuer=issuer)

        tokens = {"provider": provider, **issue_tokens(identity or self._api, **lives)}
        self.configure(tokens=tokens)
        return tokens
