"""A stand-in for one service: it listens, checks, answers and remembers."""

import dataclasses
import json
import threading
import traceback
from http.client import responses
from types import SimpleNamespace

from . import behaviour, description, generic
from .completion import UNSAID, complete
from .description import JSON, Operation
from .scripting import Scripting
from .server import Listener
from .store import Store
from .validation import faults, request_faults
from .values import new_id
from .wire import Hangup, Refusal, Reply


class StandIn(Scripting):
    """Serves `api/<service>/` with the behaviour in `standins/<service>/`.

    Without a service it has only the routes that it is given.
    """

    def __init__(self, service=None):
        super().__init__()
        self.description = description.load(service)
        self._behaviour = behaviour.load(service)
        self._routes = list(self._behaviour.routes)
        self.store = Store(self.description, self._default_fields)
        self.state = SimpleNamespace()

        self.token = f"key-{new_id()}"
        self.tokens = {self.token}  # None lets every bearer in
        self.required_headers = {}
        # Versions of the API that are answered besides the described one, which corveld refuses
        # in plain words otherwise.
        self.served_api_versions = set()
        self.page_size = 100
        self.violations = []
        self.peak = 0  # the most calls that were ever being answered at once

        self.lock = threading.Condition()
        self._calls = []
        self._answering = 0
        self._closed = threading.Event()
        self._listeners = []
        self.url = f"http://127.0.0.1:{self._listen().port}"
        for setup in self._behaviour.setups:
            setup(self)

    # --- Listening

    def https(self):
        """Listens with TLS too, and gives that URL. `ca_file` is what a client must trust."""
        return f"https://127.0.0.1:{self._listen(tls=_authority().server_context).port}"

    @property
    def ca_file(self):
        return _authority().file

    def unix(self, path, names=()):
        """Listens on a Unix socket too; with TLS, under a certificate for `names`, if any."""
        self._listen(path=path, tls=_authority().context_for(tuple(names)) if names else None)
        return path

    def close(self):
        """Stops listening: from here on, connections are refused."""
        self._closed.set()
        for listener in self._listeners:
            listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _listen(self, **how):
        self._listeners.append(Listener(self._answer, **how))
        return self._listeners[-1]

    # --- Records

    def add(self, kind, /, **fields):
        """Stores a record, completed from its schema, with the owners that it needs."""
        with self.lock:
            return self.store.add(kind, fields)

    def make(self, kind, /, *value, **fields):
        """A value completed from its schema, and not stored."""
        return self.store.make(kind, *value, **fields)

    def update(self, record, /, **fields):
        with self.lock:
            return self.store.update(record, fields)

    def remove(self, record):
        with self.lock:
            self.store.remove(record)

    def all(self, kind, /, **wanted):
        return self.store.all(kind, **wanted)

    def one(self, kind, /, **wanted):
        found = self.all(kind, **wanted)
        assert len(found) == 1, f"expected one {kind} with {wanted}, found {found}"
        return found[0]

    def fits(self, schema, value):
        return not any(faults(self.description, schema, value, ""))

    def _default_fields(self, kind, fields):
        hook = self._behaviour.default_fields.get(kind)
        return hook(self, fields) if hook else {}

    # --- Routes outside the description

    def route(self, method, path, answer=None, op=None, secured=False):
        """Serves a path with a handler or a fixed body, and gives the id to script it by.

        In the path, `{name}` stands for one segment and `{name*}` for any number of them.
        """
        op = op or f"{method} {path}"
        self._routes.insert(0, Operation(op, method, path, described=False, secured=secured))
        self.on(op, answer if callable(answer) else lambda call: answer)
        return op

    # --- What happened

    def calls(self, *ops):
        """The calls of these operations, or all calls, in the order of their arrival."""
        wanted = [self._known(op) for op in ops]
        return [call for call in self._calls if not wanted or call.op in wanted]

    def call(self, op):
        """The one call of an operation."""
        found = self.calls(op)
        assert len(found) == 1, f"expected one call of {op}, got {self._calls}"
        return found[0]

    def changes(self):
        return [call for call in self._calls if call.method not in ("GET", "HEAD")]

    def forget_calls(self):
        self._calls.clear()

    def wait_for(self, op, count=1, timeout=30):
        """Waits until so many calls of an operation have arrived, and gives the last of them."""
        with self.lock:
            arrived = self.lock.wait_for(lambda: len(self.calls(op)) >= count, timeout)
        assert arrived, f"waited in vain for {count} of {op}, got {self._calls}"
        return self.calls(op)[count - 1]

    @property
    def connections(self):
        return sum(listener.connections for listener in self._listeners)

    def serves(self, op):
        return op in self.description.operations or any(op == route.id for route in self._routes)

    def _known(self, op):
        if op != "*" and not self.serves(op):
            raise KeyError(f"there is no operation {op!r}")
        return op

    # --- Answering

    def _answer(self, call):
        self._find_operation(call)
        with self.lock:
            self._calls.append(call)
            self._answering += 1
            self.peak = max(self.peak, self._answering)
            self.lock.notify_all()

        try:
            self._admit(call)
            call.steps = self._steps(call)
            return self._encode(call, call.proceed())
        except Refusal as refusal:
            return self._encode(call, self._error_reply(call, refusal))
        except Exception:
            self.violations.append(f"answering {call} failed: {traceback.format_exc()}")
            return Reply(b"the stand-in failed", 500)
        finally:
            with self.lock:
                self._answering -= 1

    def _find_operation(self, call):
        for operation in (*self._routes, *self.description.operations.values()):
            if (params := operation.match(call.method, call.path)) is not None:
                call.operation, call.params = operation, params
                return

    def _admit(self, call):
        operation = call.operation
        if operation is None:
            self.violations.append(f"no route for {call.method} {call.target}")
            raise Refusal(404)

        if operation.described:
            found = list(request_faults(self.description, operation, call))
            asked = call.headers.get("api-version")
            if asked in self.served_api_versions:
                pass
            elif asked and call.op == "health_view" and asked != self.required_headers.get("api-version"):
                raise Refusal(400, f"server does not support this API version: {asked}")
            for name, value in self.required_headers.items():
                if name == "api-version" and asked in self.served_api_versions:
                    continue
                if call.headers.get(name) != value:
                    found.append(f"header {name} is {call.headers.get(name)!r}, not {value!r}")
            if found:
                self.violations += [f"request {call}: {fault}" for fault in found]
                raise Refusal(400, "; ".join(found))

        if operation.secured and self.tokens is not None and call.bearer not in self.tokens:
            raise Refusal(401, "invalid credentials")

    def _steps(self, call):
        """Who may answer a call, in order. Only scripts run outside the lock, so may block."""

        def locked(handler):
            def step(call):
                with self.lock:
                    return handler(self, call)

            return step

        yield from self._scripted_steps(call)
        if handler := self._behaviour.handlers.get(call.op):
            yield locked(handler)
        yield locked(generic.answer)

    def _error_reply(self, call, refusal):
        message = refusal.message or responses.get(refusal.status, "refused")
        schema = call.operation and call.operation.error
        if not schema:
            body = {"message": message, "request_id": new_id(), **refusal.fields}
        else:
            members = self.description.resolve(schema).get("properties", {})
            slot = "error_description" if "error_description" in members else "message"
            body = complete(self.description, schema, {slot: message, **refusal.fields})
        return Reply(body, refusal.status, refusal.headers, checked=False)

    def _encode(self, call, answer):
        """An answer as it goes on the wire: a status, headers in lower case, and bytes."""
        if isinstance(answer, Hangup):
            return answer
        reply = answer if isinstance(answer, Reply) else Reply(answer)
        status = reply.status or call.operation.status
        body, media_type = reply.body, JSON

        if reply.checked and call.operation.described and not isinstance(body, bytes):
            with self.lock:
                body = self._checked_body(call, status, body)
        elif isinstance(body, str):
            body, media_type = body.encode(), "text/plain"
        elif body is None or body is UNSAID:
            body = b""

        if reply.spoil and not isinstance(body, bytes):
            body = reply.spoil(call.operation.reply or {}, body)

        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        headers = {"content-type": media_type} if data else {}
        headers.update({name.lower(): value for name, value in reply.headers.items()})
        return dataclasses.replace(reply, body=data, status=status, headers=headers)

    def _checked_body(self, call, status, body):
        operation = call.operation
        schema = operation.error if status >= 400 else operation.reply
        if schema is None or (status < 400 and operation.reply_type != JSON):
            return body.encode() if isinstance(body, str) else b""

        if isinstance(body, list) and generic.is_page(self.description.resolve(schema)):
            body = generic.page(self, call, body)
        body = complete(self.description, schema, UNSAID if body is None else body)
        found = faults(self.description, schema, body, "body")
        self.violations += [f"reply to {call}: {fault}" for fault in found]
        return body


def _authority():
    # Imported late: the cryptography package takes longer to load than most tests take to run.
    from .authority import authority

    return authority()
