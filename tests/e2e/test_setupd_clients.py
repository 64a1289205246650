"""The installer with a hostile client on its network, inside the stand-in host: what one address
does must not keep the operator, at another address, from pairing or from being served."""

import json

from test_setupd_install import SETUPD, STATE, pooled, serve, wait_for

PAUSED = ("Pairing is paused for everyone: too many wrong PINs came from the network. Type p and "
          "press Enter here for a new PIN; it opens pairing again.")

# Both sides inside the host: the attacker at 127.0.0.2, the operator at 127.0.0.1.
HOSTILE = r"""
import http.client, json, re, resource, socket, ssl, sys, threading, time
ATTACKER, OPERATOR = "127.0.0.2", "127.0.0.1"
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE

def call(method, path, source, body=None):
    connection = http.client.HTTPSConnection("127.0.0.1", 8443, context=context, timeout=30,
                                             source_address=(source, 0))
    connection.request(method, path, body=None if body is None else json.dumps(body))
    reply = connection.getresponse()
    reply.body = reply.read()
    connection.close()
    return reply

def newest_pin():
    # The console file is written again whole for each new PIN; a read may meet it half-written.
    while not (found := re.findall(r"(\d{3} \d{3})", open("/tmp/banner").read())):
        time.sleep(0.01)
    return found[-1].replace(" ", "")

def pairing():
    stop, answers = threading.Event(), []
    def attack():
        while not stop.is_set():
            wrong = "000000" if newest_pin() != "000000" else "1"
            reply = call("POST", "/v1/pair", ATTACKER, {"pin": wrong})
            answers.append(reply.status)
            if reply.status == 429:
                # At the throttle's limit: five wrong PINs again as soon as the pause ends.
                stop.wait(min(float(reply.getheader("retry-after")), 0.2))
    attacker = threading.Thread(target=attack)
    attacker.start()
    try:
        while answers.count(401) < 5:
            time.sleep(0.05)
        started, paired = time.monotonic(), None
        while paired is None and time.monotonic() - started < 10:
            if call("POST", "/v1/pair", OPERATOR, {"pin": newest_pin()}).status == 200:
                paired = time.monotonic() - started
            else:
                time.sleep(1)
    finally:
        stop.set()
        attacker.join()
    return {"paired": paired, "attacker": answers, "banner": open("/tmp/banner").read()}

def everyone():
    # Twelve addresses spend wrong PINs as fast as they may, until pairing pauses for everyone.
    stop, answers = threading.Event(), []
    def attack(source):
        while not stop.is_set():
            wrong = "000000" if newest_pin() != "000000" else "1"
            reply = call("POST", "/v1/pair", source, {"pin": wrong})
            answers.append(reply.status)
            if reply.status == 429:
                stop.wait(min(float(reply.getheader("retry-after")), 0.2))
    attackers = [threading.Thread(target=attack, args=(f"127.0.0.{2 + n}",)) for n in range(12)]
    for attacker in attackers:
        attacker.start()
    try:
        deadline = time.monotonic() + 30
        while "paused for everyone" not in open("/tmp/banner").read():
            assert time.monotonic() < deadline, open("/tmp/banner").read()
            time.sleep(0.05)
        paused = open("/tmp/banner").read()
        shut = call("POST", "/v1/pair", OPERATOR, {"pin": newest_pin()})
        shut = [shut.status, json.loads(shut.body)["message"]]
        with open("/tmp/console", "w") as console:
            console.write("p\n")
        started, paired = time.monotonic(), None
        while paired is None and time.monotonic() - started < 60:
            if call("POST", "/v1/pair", OPERATOR, {"pin": newest_pin()}).status == 200:
                paired = time.monotonic() - started
            else:
                time.sleep(1)
    finally:
        stop.set()
        for attacker in attackers:
            attacker.join()
    return {"paired": paired, "shut": shut, "paused": paused,
            "banner": open("/tmp/banner").read(), "tries": len(answers)}

def connections():
    resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
    held = [socket.create_connection(("127.0.0.1", 8443), timeout=30, source_address=(ATTACKER, 0))
            for _ in range(1100)]
    # The connections past the address's share were closed at once; the rest stay open.
    time.sleep(0.5)
    closed = 0
    for one in held:
        one.setblocking(False)
        try:
            closed += one.recv(1) == b""
        except BlockingIOError:
            pass
    served = [call("GET", "/v1/status", OPERATOR).status for _ in range(30)]
    for one in held:
        one.close()
    # 33 addresses holding 32 idle connections each pass the bound of 1,024 on all of them.
    idle = [socket.create_connection(("127.0.0.1", 8443), timeout=30,
                                     source_address=(f"127.0.1.{n}", 0))
            for n in range(1, 34) for _ in range(32)]
    crowded = [call("GET", "/v1/status", OPERATOR).status for _ in range(30)]
    for one in idle:
        one.close()
    # Its connections gone, the address is served again.
    time.sleep(0.5)
    again = call("GET", "/v1/status", ATTACKER).status
    return {"closed": closed, "served": served, "again": again, "crowded": crowded}

cases = {"pairing": pairing, "everyone": everyone, "connections": connections}
print(json.dumps(cases[sys.argv[1]]()))
"""


def hostile(host, case):
    run = host.run(["/usr/bin/python3", "-c", HOSTILE, case], timeout=120)
    assert run.code == 0, run
    return json.loads(run.out)


def test_the_operator_pairs_while_another_address_spends_every_wrong_pin_it_may(standin_host):
    host = pooled(standin_host, "#!/bin/sh\n")
    service = serve(host)
    seen = hostile(host, "pairing")
    service.kill()
    assert seen["paired"] is not None, seen["attacker"]
    assert seen["attacker"].count(401) == 5 and 429 in seen["attacker"], seen["attacker"]
    # The replacement PIN came with the whole banner: the page's address and the fingerprint.
    banner = seen["banner"]
    assert "https://127.0.0.1:8443/" in banner and "It is this one:" in banner, banner
    assert "Too many wrong PINs were entered. The new PIN is:" in banner, banner


def test_the_operator_pairs_after_the_console_key_while_twelve_addresses_send_wrong_pins(
        standin_host):
    host = pooled(standin_host, "#!/bin/sh\n")
    host.run("mkfifo /tmp/console").ok()
    # The console is a pipe that the service reads as it would read the machine's keyboard.
    service = host.spawn(["/usr/bin/bash", "-c", f"exec <>/tmp/console; exec {SETUPD} --listen "
                          f"127.0.0.1:8443 --state-dir {STATE} --facts /root/media/facts.json "
                          "--corveladm /root/corveladm --banner-to /tmp/banner"])
    wait_for("/tmp/banner", host)
    seen = hostile(host, "everyone")
    service.kill()
    # The right PIN is not compared while pairing is paused for everyone, and the reply says so.
    assert seen["shut"][0] == 429, seen
    assert seen["shut"][1].startswith(
        "pairing is paused for everyone after too many wrong PINs from the network; a new PIN "
        "from the machine's console opens it again, or wait "), seen["shut"]
    assert "It is this one:" in seen["paused"] and PAUSED in seen["paused"], seen["paused"]
    assert seen["paired"] is not None and seen["paired"] < 60, seen
    assert "Pairing is open again for everyone. The new PIN is:" in seen["banner"], seen["banner"]


def test_another_address_is_served_while_one_or_many_hold_their_connections(standin_host):
    host = pooled(standin_host, "#!/bin/sh\n")
    service = serve(host)
    seen = hostile(host, "connections")
    service.kill()
    assert seen["closed"] == 1100 - 32, seen
    assert seen["served"] == [200] * 30 and seen["again"] == 200, seen
    assert seen["crowded"] == [200] * 30, seen
