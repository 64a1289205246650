"""What a test can make a stand-in do in place of, or around, its own answer.

Every method takes an operation id, or "*" for all of them, and these options:
`times` (only so many calls), `skip` (not the first so many) and `when` (a predicate on the call).
"""

import dataclasses
from collections.abc import Callable

from .completion import UNSAID
from .wire import Hangup, Refusal, Reply


@dataclasses.dataclass
class Script:
    op: str
    handler: Callable
    times: int | None = None
    skip: int = 0
    when: Callable = lambda call: True

    def takes(self, call):
        """Whether the script has this call, which then counts against it."""
        if self.op not in ("*", call.op) or self.times == 0 or not self.when(call):
            return False
        if self.skip:
            self.skip -= 1
            return False
        if self.times:
            self.times -= 1
        return True


class Scripting:
    """The scripting half of `StandIn`."""

    def __init__(self):
        self._delays = []
        self._scripts = []

    def on(self, op, handler, **options):
        """`handler(call)` answers. It may `call.proceed()`, and may raise a `Refusal`."""
        self._scripts.append(Script(self._known(op), handler, **options))

    def reply(self, op, body=UNSAID, status=None, headers=None, **options):
        """Answers with `body`, completed from the schema. A listing takes a list, and pages it."""
        self.on(op, lambda call: Reply(body, status, headers or {}), **options)

    def replies(self, op, *bodies):
        """Answers with one body after the other, and stays with the last."""
        for body in bodies[:-1]:
            self.reply(op, body, times=1)
        self.reply(op, bodies[-1])

    def fail(self, op, status, message=None, **details):
        """Answers with the error record. Takes `headers` and the record's further members too."""
        options = {name: details.pop(name) for name in ("times", "skip", "when") if name in details}

        def refuse(call):
            raise Refusal(status, message, **details)

        self.on(op, refuse, **options)

    def raw(self, op, body, status=None, headers=None, **options):
        """Answers with bytes, text or JSON that is neither completed nor checked."""
        self.on(op, lambda call: Reply(body, status, headers or {}, checked=False), **options)

    def endless(self, op, piece=b" " * 65536, start=b"", pause=0, status=None, **options):
        """Answers with a chunked body that begins with `start` and repeats `piece` for ever."""
        reply = Reply(start, status, {}, checked=False, endless=piece, pause=pause)
        self.on(op, lambda call: reply, **options)

    def garbage(self, op, data=b"\x00\xffnot HTTP\r\n\r\n", **options):
        """Writes bytes in place of an HTTP reply, and hangs up."""
        self.on(op, lambda call: Hangup(data), **options)

    def drop(self, op, after_effect=False, **options):
        """Hangs up without a reply, before or after the request has done its work."""

        def hang_up(call):
            if after_effect:
                call.proceed()
            return Hangup()

        self.on(op, hang_up, **options)

    def truncate(self, op, share=0.5, **options):
        """Announces the whole body, and hangs up after a share of it."""
        self._amend(op, {"cut_at": share}, options)

    def spoil(self, op, change, **options):
        """Sends `change(schema, body)` in place of a JSON body that is complete and checked."""
        self._amend(op, {"spoil": change}, options)

    def delay(self, op, seconds, **options):
        """Waits before whatever else happens to the call."""

        def wait(call):
            return Hangup() if self._closed.wait(seconds) else call.proceed()

        self._delays.append(Script(self._known(op), wait, **options))

    def hang(self, op, after_effect=False, **options):
        """Never answers, whether or not the request has done its work."""

        def wait(call):
            if after_effect:
                call.proceed()
            self._closed.wait()
            return Hangup()

        self._delays.append(Script(self._known(op), wait, **options))

    def restore(self, op=None):
        """Forgets the scripts of an operation, or all scripts."""
        for scripts in (self._delays, self._scripts):
            scripts[:] = [script for script in scripts if op not in (None, script.op)]

    def _amend(self, op, members, options):
        def amended(call):
            answer = call.proceed()
            reply = answer if isinstance(answer, Reply) else Reply(answer)
            return dataclasses.replace(reply, **members)

        self.on(op, amended, **options)

    def _scripted_steps(self, call):
        """Delays; then the oldest counted script that is due; then lasting ones, newest first."""
        counted = [script for script in self._scripts if script.times is not None]
        lasting = [script for script in reversed(self._scripts) if script.times is None]

        def due(script):
            with self.lock:
                return script.takes(call)

        yield from (script.handler for script in list(self._delays) if due(script))
        if script := next(filter(due, counted), None):
            yield script.handler
        yield from (script.handler for script in lasting if due(script))
