"""The allocators' rules over Python's ipaddress: reads one case a line, writes one answer a line."""
import ipaddress
import json
import sys


def addr(text):
    return None if text is None else ipaddress.ip_address(text)


def walk(net, first, last):
    """The addresses of `net` from `first` to `last` inclusive, ascending, never wrapping."""
    a = max(int(first), int(net.network_address))
    last = min(int(last), int(net.broadcast_address))
    while a <= last:
        yield ipaddress.ip_address(a) if net.version == 4 else ipaddress.IPv6Address(a)
        a += 1


def excluded(net, a):
    first_host = int(net.network_address) + 1
    if a == net.network_address or int(a) == first_host:
        return True
    return net.version == 4 and a == net.broadcast_address


def nic(net, taken, held):
    for a in walk(net, net.network_address, net.broadcast_address):
        if not excluded(net, a) and a != held and a not in taken:
            return a
    return None


def in_range(net, start, end, taken):
    if net.version == 4:
        lower = start if start is not None else net.network_address
        upper = end if end is not None else net.broadcast_address
        if lower > upper:
            return None
        candidates = walk(net, lower, upper)
    else:
        first = int(net.network_address) + 2
        if start is not None and int(start) > int(net.network_address) + 1:
            first = int(start)
        if first not in range(int(net.network_address), int(net.broadcast_address) + 1):
            return None
        candidates = walk(net, first, end if end is not None else net.broadcast_address)
    for a in candidates:
        if not excluded(net, a) and a not in taken:
            return a
    return None


def answer(case):
    net = ipaddress.ip_network(case["block"], strict=False)
    taken = {ipaddress.ip_address(t) for t in case["taken"]}
    op = case["op"]
    if op == "nic":
        got = nic(net, taken, addr(case.get("held_out")))
    elif op == "sticky":
        p, held = addr(case.get("preferred")), addr(case.get("held_out"))
        if p is not None and p in net and not excluded(net, p) and p != held and p not in taken:
            got = p
        else:
            got = nic(net, taken, held)
    elif op == "range":
        got = in_range(net, addr(case.get("start")), addr(case.get("end")), taken)
    elif op == "slot":
        slot = nic(net, taken, None)
        if slot is None:
            return "no free address"
        if nic(net, taken | {slot}, None) is None:
            return "too small"
        got = slot
    return None if got is None else str(got)


for line in sys.stdin:
    print(json.dumps(answer(json.loads(line))))
