"""What passes between a program and a stand-in: a call, and the reply to it."""

import functools
import json
import time
from collections.abc import Callable
from dataclasses import dataclass, field
from urllib.parse import parse_qs


def _fields(text):
    """A query or form as a dict of texts; a name given several times has a list."""
    parsed = parse_qs(text, keep_blank_values=True)
    return {name: values[0] if len(values) == 1 else values for name, values in parsed.items()}


class Call:
    """One request, as it arrived."""

    def __init__(self, method, target, headers, body):
        self.method = method
        self.target = target
        self.path, _, query = target.partition("?")
        self.query = _fields(query)
        self.headers = headers
        self.body = body
        self.time = time.monotonic()
        self.operation = None
        self.params = {}
        self.steps = iter(())

    @property
    def op(self):
        return self.operation.id if self.operation else None

    @functools.cached_property
    def json(self):
        return json.loads(self.body) if self.body else None

    @property
    def form(self):
        return _fields(self.body.decode())

    @property
    def media_type(self):
        return self.headers.get("content-type", "").partition(";")[0].strip()

    @property
    def bearer(self):
        scheme, _, token = self.headers.get("authorization", "").partition(" ")
        return token if scheme == "Bearer" else None

    def proceed(self):
        """Lets whatever stands behind the running handler answer, and gives that answer."""
        return next(self.steps)(self)

    def __repr__(self):
        return f"<{self.op}: {self.method} {self.target}>"


@dataclass
class Reply:
    """An answer that says more than its body. Bytes and unchecked bodies go out as they are."""

    body: object = None
    status: int | None = None
    headers: dict = field(default_factory=dict)
    checked: bool = True
    cut_at: float | None = None  # the share of the body after which the connection closes
    spoil: Callable | None = None  # `spoil(schema, body)` has the last word on a JSON body
    endless: bytes | None = None  # after `body`, chunks of these bytes until the client leaves
    pause: float = 0  # between those chunks


@dataclass
class Hangup:
    """In place of a reply: these bytes, which need not be HTTP, and a closed connection."""

    data: bytes = b""


class Refusal(Exception):
    """Raised by a handler to answer with the service's error record."""

    def __init__(self, status, message=None, headers=None, **fields):
        super().__init__(status, message)
        self.status = status
        self.message = message
        self.headers = headers or {}
        self.fields = fields
