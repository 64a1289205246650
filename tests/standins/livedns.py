"""A DNS provider's HTTP API in the LiveDNS form: a zone's name servers and its TXT record sets,
behind one API key. It keeps what it was given, so a test can see that a challenge was published.
"""

import json

from .wire import Refusal, Reply


class LiveDns:
    """Routes of a bare stand-in under /v5/livedns.

    `zones` maps each zone the key may manage to its name servers; `records` maps (zone, owner)
    to the values of its TXT set. A request without `key` as its bearer is refused with 403.
    """

    def __init__(self, service, key, zones):
        self.service = service
        self.key = key
        self.zones = zones
        self.records = {}
        base = "/v5/livedns/domains/{zone}"
        service.route("GET", base + "/nameservers", self._nameservers, op="nameservers")
        for method in ("GET", "PUT", "DELETE"):
            service.route(method, base + "/records/{owner}/TXT", self._txt, op=f"txt {method}")

    def _zone(self, call):
        if call.headers.get("authorization") != f"Bearer {self.key}":
            raise Refusal(403, "the API key does not grant access to this zone")
        zone = call.params["zone"]
        if zone not in self.zones:
            raise Refusal(404, f"no zone {zone}")
        return zone

    def _nameservers(self, call):
        return self.zones[self._zone(call)]

    def _txt(self, call):
        key = (self._zone(call), call.params["owner"])
        if call.method == "PUT":
            body = json.loads(call.body)
            self.records[key] = body["rrset_values"]
            return Reply({"message": "DNS Record Created"}, 201)
        if call.method == "DELETE":
            self.records.pop(key, None)
            return Reply(b"", 204)
        if key not in self.records:
            raise Refusal(404, "no such record")
        return {"rrset_values": self.records[key], "rrset_ttl": 300}
