"""A DNS provider's HTTP API in the LiveDNS form, as far as setup asks it: the name servers of the
zones that one API key may manage, which is how setup proves the key before it stores it."""

from .wire import Refusal


class LiveDns:
    """The route GET /v5/livedns/domains/{zone}/nameservers of a bare stand-in, as "nameservers".

    `zones` maps each zone that `key` may manage to its name servers. Another bearer is refused
    with 401, a zone outside `zones` with 403.
    """

    def __init__(self, service, key, zones):
        self.service = service
        self.key = key
        self.zones = zones
        service.route("GET", "/v5/livedns/domains/{zone}/nameservers", self._nameservers,
                      op="nameservers")

    def _nameservers(self, call):
        if call.headers.get("authorization") != f"Bearer {self.key}":
            raise Refusal(401, "invalid API key")
        if call.params["zone"] not in self.zones:
            raise Refusal(403, "this key does not manage the zone")
        return self.zones[call.params["zone"]]
