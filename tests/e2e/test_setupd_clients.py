"""The installer with a hostile client on its network: what one address does must not keep the
operator, at another address, from pairing or from being served."""

import http.client
import json
import socket
import ssl
import threading
import time

from test_setupd import service  # noqa: F401 (the fixture)

ATTACKER = "127.0.0.2"


def post_pin(port, pin, source=None):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=30,
                                             source_address=(source, 0) if source else None)
    connection.request("POST", "/v1/pair", body=json.dumps({"pin": pin}))
    reply = connection.getresponse()
    reply.read()
    connection.close()
    return reply


def test_the_operator_pairs_while_another_address_spends_every_wrong_pin_it_may(service):
    setupd = service()
    stop = threading.Event()
    answers = []

    def attack():
        while not stop.is_set():
            reply = post_pin(setupd.port, "000000" if setupd.current_pin() != "000000" else "1",
                             ATTACKER)
            answers.append(reply.status)
            if reply.status == 429:
                # At the throttle's limit: five wrong PINs again as soon as the pause ends.
                stop.wait(min(float(reply.getheader("retry-after")), 0.2))

    attacker = threading.Thread(target=attack)
    attacker.start()
    try:
        while answers.count(401) < 5:
            time.sleep(0.05)
        started = time.monotonic()
        paired = None
        while paired is None and time.monotonic() - started < 10:
            reply = post_pin(setupd.port, setupd.current_pin())
            if reply.status == 200:
                paired = time.monotonic() - started
            time.sleep(1)
    finally:
        stop.set()
        attacker.join()
    assert paired is not None, answers
    assert answers.count(401) == 5 and 429 in answers


def test_another_address_is_served_while_one_holds_its_connections(service):
    setupd = service()
    held = []
    try:
        for _ in range(1100):
            held.append(socket.create_connection(("127.0.0.1", setupd.port), timeout=30,
                                                 source_address=(ATTACKER, 0)))
        # The connections past the address's share were closed at once; the rest stay open.
        time.sleep(0.5)
        closed = 0
        for one in held:
            one.setblocking(False)
            try:
                closed += one.recv(1) == b""
            except BlockingIOError:
                pass
        assert closed == 1100 - 32
        for _ in range(30):
            assert setupd.request("GET", "/v1/status").status == 200
    finally:
        for one in held:
            one.close()
