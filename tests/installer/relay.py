"""Carries connections from a listener to wherever `connect` reaches, byte for byte, so that TLS
goes through untouched and the browser sees the installer's own certificate.

Run as a program inside the stand-in host, it carries a Unix socket in the host folder to a port of
the host's lo:

    python3 relay.py /.corvel-fake/installer.sock 443
"""

import os
import socket
import sys
import threading


def serve(listener, connect):
    """Accepts on `listener` until it is closed, carrying each connection on a thread of its own."""
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=carry, args=(connection, connect), daemon=True).start()


def carry(connection, connect):
    """Joins one connection to a new one from `connect` until both sides have closed."""
    try:
        other = connect()
    except OSError:
        connection.close()
        return
    back = threading.Thread(target=_pump, args=(other, connection), daemon=True)
    back.start()
    _pump(connection, other)
    back.join()
    connection.close()
    other.close()


def _pump(source, target):
    try:
        while data := source.recv(1 << 16):
            target.sendall(data)
        target.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def main(path, port):
    if os.path.exists(path):
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    os.chmod(path, 0o777)
    listener.listen(64)
    serve(listener, lambda: socket.create_connection(("127.0.0.1", port)))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
