"""One call of a fake tool: refuse what is unknown, apply an injected fault, answer, log."""

import os
import sys
import time
from pathlib import Path

import registry
import state
import tools

UNKNOWN = 97
OUTSIDE = 96

# The variables that the callers set for some tools.
LOGGED_ENV = ("SVCCFG_CONFIGD_PATH", "SVCCFG_REPOSITORY")


class Call:
    def __init__(self, name, argv, stdin, st):
        self.tool = name
        self.argv = argv
        self.stdin = stdin
        self.state = st
        self.out = []
        self.err = []
        self.refused = False
        # Set by a tool that ends the program that ran it (a restart): that happens once the call
        # is in the state and the log, so that whoever sees the program end sees the call too.
        self.ends_caller = False
        # A file that the end waits for, while the test holds the restart back.
        self.ends_caller_after = None

    def say(self, text=""):
        self.out.append(text if text.endswith("\n") else text + "\n")

    def write(self, text):
        self.out.append(text)

    def complain(self, text, code=1):
        self.err.append(text if text.endswith("\n") else text + "\n")
        return code

    def emit(self):
        for stream, parts in ((sys.stdout, self.out), (sys.stderr, self.err)):
            for part in parts:
                stream.buffer.write(part if isinstance(part, bytes) else part.encode())
            stream.flush()


def inside_the_standin():
    """The same test as the programs' gate, less the token, which a caller may have dropped."""
    if not Path("/.corvel-standin").exists():
        return False
    for line in Path("/proc/self/mountinfo").read_text().splitlines():
        left, _, right = line.partition(" - ")
        if left.split()[4] == "/":
            return right.split()[0] == "tmpfs"
    return False


def read_input():
    if sys.stdin is None or sys.stdin.isatty():
        return b""
    try:
        return sys.stdin.buffer.read()
    except (OSError, ValueError):
        return b""


def matching_fault(st, name, argv):
    for fault in st["faults"]:
        if fault["tool"] != name:
            continue
        wanted = fault.get("argv")
        prefix = fault.get("prefix")
        if wanted is not None and argv != wanted:
            continue
        if prefix is not None and argv[: len(prefix)] != prefix:
            continue
        if fault.get("times") is not None:
            fault["times"] -= 1
            if fault["times"] <= 0:
                st["faults"].remove(fault)
        return dict(fault)
    return None


def counted_kill(st, name, argv):
    """Counts this call against the test's kill hook, if the program runs it and it is of the
    tool, argv prefix and words that the hook names; the hook, with "when" and "pid" set, when
    this call is the one."""
    hook = st.get("kill")
    if not hook:
        return None
    if hook.get("tool") and hook["tool"] != name:
        return None
    if hook.get("prefix") and argv[: len(hook["prefix"])] != hook["prefix"]:
        return None
    if not all(word in argv for word in hook.get("has") or ()):
        return None
    pid = program_to_kill(hook.get("program"))
    if pid is None:
        return None
    hook["seen"] = hook.get("seen", 0) + 1
    if hook["seen"] < hook["call"]:
        return None
    del st["kill"]
    return {**hook, "pid": pid, "when": "in place" if hook.get("in_place") else "after"}


def program_to_kill(name):
    """The nearest ancestor whose program is `name` (the caller when no name is given): a tool
    that a shell of the program runs still kills the program. None when no ancestor is."""
    pid = os.getppid()
    if not name:
        return pid
    while pid > 1:
        try:
            argv0 = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode()
            stat = Path(f"/proc/{pid}/stat").read_text()
        except OSError:
            break
        if os.path.basename(argv0) == name:
            return pid
        pid = int(stat.rpartition(")")[2].split()[1])
    return None


def kill_program(kill):
    os.kill(kill["pid"], 9)


def write_repeated(out, times):
    """`out` on standard output `times` times, or until the reader goes when `times` is 0."""
    written = 0
    try:
        while times == 0 or written < times:
            sys.stdout.buffer.write(out)
            written += 1
        sys.stdout.flush()
    except BrokenPipeError:
        pass


def injected(fault):
    """Plays a fault out, outside the lock: it may sleep, end the program that ran the tool (as a
    crash of that program at this step), or end this process by a signal."""
    if fault.get("kill_caller"):
        os.kill(os.getppid(), 9)
    if fault.get("sleep"):
        time.sleep(fault["sleep"])
    out = fault.get("stdout", "").encode()
    err = fault.get("stderr", "").encode()
    if fault.get("binary"):
        out, err = out + b"\xff\xfe\xc3(", err + b"\xff\xfe\xc3("
    write_repeated(out, fault.get("repeat", 1))
    sys.stderr.buffer.write(err)
    sys.stderr.flush()
    if fault.get("signal"):
        import signal

        if fault["signal"] not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(fault["signal"], signal.SIG_DFL)
        os.kill(os.getpid(), fault["signal"])
    return fault.get("code", 1)


def log(name, argv, stdin, entry, code, fault=None, refused=False, killed=None):
    record = {
        "tool": name,
        "argv": argv,
        "env": {key: os.environ[key] for key in LOGGED_ENV if key in os.environ},
        "stdin": len(stdin),
        "pattern": entry.pattern.text if entry else None,
        "code": code,
    }
    if fault:
        record["fault"] = True
    if entry is None or refused:
        record["refused"] = True
    if killed:
        record["killed"] = killed
    state.append_line("calls.jsonl", record)


def main(argv):
    name = os.path.basename(argv[0])
    args = argv[1:]
    if not inside_the_standin():
        sys.stderr.write("corvel-fake: refusing to run outside the stand-in host\n")
        return OUTSIDE

    tools.load(name)
    entry, found = registry.find(name, args)
    if entry is None:
        log(name, args, b"", None, UNKNOWN)
        sys.stderr.write(f"corvel-fake: refusing unknown argv: {' '.join([name, *args])}\n")
        return UNKNOWN

    stdin = read_input()
    with state.locked() as st:
        fault = matching_fault(st, name, args)
        kill = counted_kill(st, name, args)
    if kill and kill["when"] == "in place":
        # The program dies as this call would start: the call never happens.
        log(name, args, stdin, entry, None, killed="in place")
        kill_program(kill)
        return 137
    if fault:
        log(name, args, stdin, entry, fault.get("code", 1), fault=True, killed=kill and "after")
        code = injected(fault)
        if kill:
            kill_program(kill)
        return code

    if entry.unlocked:
        # A stream has no end to log at.
        log(name, args, stdin, entry, None)
        call = Call(name, args, stdin, None)
        code = entry.handler(call, found) or 0
        if kill:
            kill_program(kill)
        call.emit()
        return code

    with state.locked() as st:
        call = Call(name, args, stdin, st)
        code = entry.handler(call, found) or 0
    log(name, args, stdin, entry, code, refused=call.refused, killed=kill and "after")
    if kill:
        # The call has taken effect and is in the log; the program dies before it hears of it.
        kill_program(kill)
        return code
    call.emit()
    if call.ends_caller:
        while call.ends_caller_after and not os.path.exists(call.ends_caller_after):
            time.sleep(0.02)
        os.kill(os.getppid(), 9)
    return code
