"""corveld's local socket, as its daemon answers it: 200 for /v1/health, and the rest of its API,
which is the test's stand-in control plane at `upstream` ("HOST:PORT"); 404 without one.

The socket asks for no credential: what comes through it is passed on under the control plane's
own `token`, whatever the caller presented."""

import http.client
import socketserver
from http.server import BaseHTTPRequestHandler

# What belongs to one hop and is not passed on.
HOP = {"connection", "keep-alive", "transfer-encoding", "content-length"}


class Health(BaseHTTPRequestHandler):
    upstream = token = None

    def do_GET(self):
        if self.path == "/v1/health":
            self.empty(200)
        else:
            self.relay()

    def empty(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def relay(self):
        if self.upstream is None:
            return self.empty(404)
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        # The caller's own credential counts for nothing here.
        headers = {
            key: value for key, value in self.headers.items()
            if key.lower() not in HOP and key.lower() != "authorization"
        }
        if self.token:
            headers["Authorization"] = f"Bearer {self.token}"
        connection = http.client.HTTPConnection(self.upstream, timeout=60)
        try:
            connection.request(self.command, self.path, body, headers)
            reply = connection.getresponse()
            data = reply.read()
        except OSError as problem:
            return self.send_error(502, f"corveld: {problem}")
        finally:
            connection.close()
        self.send_response(reply.status, reply.reason)
        for key, value in reply.getheaders():
            if key.lower() not in HOP:
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_POST = do_PUT = do_PATCH = do_DELETE = relay

    def log_message(self, *args):
        pass


def health_server(socket, upstream=None, token=None):
    """A server bound to the Unix socket at the path `socket`, which it replaces; not yet serving."""
    socket.parent.mkdir(parents=True, exist_ok=True)
    socket.unlink(missing_ok=True)
    handler = type("Corveld", (Health,), {"upstream": upstream, "token": token})
    return socketserver.ThreadingUnixStreamServer(str(socket), handler)
