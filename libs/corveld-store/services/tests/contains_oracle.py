"""Block membership by Python's ipaddress: reads "block address" a line, writes 1 or 0 a line."""
import ipaddress
import sys

for line in sys.stdin:
    block, address = line.split()
    net = ipaddress.ip_network(block, strict=False)
    ip = ipaddress.ip_address(address)
    print(1 if ip.version == net.version and ip in net else 0)
