"""corveld's health socket, as its daemon answers it: 200 for /v1/health, 404 for any other path."""

import socketserver
from http.server import BaseHTTPRequestHandler


class Health(BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200 if self.path == "/v1/health" else 404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def health_server(socket):
    """A server bound to the Unix socket at the path `socket`, which it replaces; not yet serving."""
    socket.parent.mkdir(parents=True, exist_ok=True)
    socket.unlink(missing_ok=True)
    return socketserver.ThreadingUnixStreamServer(str(socket), Health)
