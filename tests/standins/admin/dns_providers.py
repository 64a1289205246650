"""DNS provider credentials: the token is kept for the provider's sake, and never given back."""

from .. import Refusal, timestamp
from . import behaviour


@behaviour.setup
def prepare(api):
    api.state.dns_provider_tokens = {}


@behaviour.on("dns_provider_credential_list")
def credentials(api, call):
    return api.all("DnsProviderCredentialMetadata")


@behaviour.on("dns_provider_credential_create")
def store(api, call):
    if not call.json["api_key"].strip():
        raise Refusal(400, "api_key: empty")
    reference = call.json["reference"]
    api.state.dns_provider_tokens[reference] = call.json["api_key"]
    for stale in api.all("DnsProviderCredentialMetadata", reference=reference):
        api.remove(stale)
    now = timestamp()
    return api.add("DnsProviderCredentialMetadata", reference=reference,
                   provider=call.json["provider"], created_at=now, updated_at=now)
