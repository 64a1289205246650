"""A loopback HTTP/1.1 server that starts and stops at once, and can misbehave on request."""

import contextlib
import socket
import threading
from http.server import BaseHTTPRequestHandler

from .wire import Call, Hangup


class Listener:
    """Gives each request to `answer`, on a thread for each connection."""

    def __init__(self, answer, path=None, tls=None):
        self.answer = answer
        self.connections = 0
        self.closed = threading.Event()
        self._tls = tls
        self._open = set()
        family = socket.AF_UNIX if path else socket.AF_INET
        address = str(path) if path else ("127.0.0.1", 0)
        self._socket = socket.create_server(address, family=family, backlog=256)
        self.port = None if path else self._socket.getsockname()[1]
        self._acceptor = threading.Thread(target=self._accept, daemon=True)
        self._acceptor.start()

    def close(self):
        self.closed.set()
        _shut(self._socket)
        self._acceptor.join()
        self._socket.close()
        for connection in list(self._open):
            _shut(connection)

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                connection, _ = self._socket.accept()
                self.connections += 1
                threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        # A client may hang up, or distrust the certificate, at any point.
        with contextlib.suppress(OSError):
            if self.port:
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if self._tls:
                connection = self._tls.wrap_socket(connection, server_side=True)
            self._open.add(connection)
            _Exchange(connection, ("", 0), self)
        self._open.discard(connection)
        connection.close()


def _shut(connection):
    with contextlib.suppress(OSError):
        socket.socket.shutdown(connection, socket.SHUT_RDWR)


class _Exchange(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def _exchange(self):
        reply = self.server.answer(Call(self.command, self.path, self.headers, self._body()))
        if isinstance(reply, Hangup):
            self.wfile.write(reply.data)
            self.close_connection = True
            return

        if reply.cut_at is not None and not reply.body:
            self.wfile.write(b"HTTP/1.1 ")  # only the head is there to be cut
            self.close_connection = True
            return

        self.send_response_only(reply.status)
        if reply.endless:
            return self._endless(reply)
        length = {} if reply.status == 204 else {"content-length": len(reply.body)}
        for name, value in {**length, **reply.headers}.items():
            self.send_header(name, str(value))
        self.end_headers()

        if reply.cut_at is not None:
            self.wfile.write(reply.body[: int(len(reply.body) * reply.cut_at)])
            self.close_connection = True
        elif self.command != "HEAD":
            self.wfile.write(reply.body)

    def _endless(self, reply):
        for name, value in {**reply.headers, "transfer-encoding": "chunked"}.items():
            self.send_header(name, str(value))
        self.end_headers()
        self.close_connection = True
        piece = b"%x\r\n%s\r\n" % (len(reply.endless), reply.endless)
        if reply.body:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(reply.body), reply.body))
        while not self.server.closed.wait(reply.pause):
            self.wfile.write(piece)

    do_GET = do_HEAD = do_PUT = do_POST = do_PATCH = do_DELETE = _exchange

    def _body(self):
        if self.headers.get("transfer-encoding") != "chunked":
            return self.rfile.read(int(self.headers.get("content-length", 0)))

        chunks = []
        while size := int(self.rfile.readline().partition(b";")[0] or b"0", 16):
            chunks.append(self.rfile.read(size))
            self.rfile.readline()
        self.rfile.readline()
        return b"".join(chunks)

    def log_message(self, *_):
        pass
