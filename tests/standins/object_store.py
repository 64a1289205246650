"""An S3 bucket that keeps what is put into it, in the order in which it arrived."""

from urllib.parse import unquote

from .wire import Reply


class ObjectStore:
    """Routes of a bare stand-in: PUT /{bucket}/{key*} keeps the body under the key.

    `written` lists the keys in the order of their writes, `objects` holds the last body of each.
    Faults are scripted on the stand-in under the operation "put".
    """

    def __init__(self, service):
        self.service = service
        self.url = service.url
        self.written = []
        self.objects = {}
        service.route("PUT", "/{bucket}/{key*}", self._put, op="put")

    def _put(self, call):
        _, _, key = call.path.lstrip("/").partition("/")
        key = unquote(key)
        self.written.append(key)
        self.objects[key] = call.body
        return Reply(b"", 200)
