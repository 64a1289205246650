// The outside DNS provider through which the control plane's certificate manager publishes its
// ACME DNS-01 challenges: its token stored once in the control plane, and the settings that name
// it. The token is never shown, nor written anywhere but into the one request that stores it.
#pragma once

#include <functional>

#include "corvel-config-core/plan/dns.hpp"
#include "corveladm/names.hpp"
#include "dns-provider/secret_string.hpp"

namespace corveladm::setup {

/// Where the token comes from on a run without a terminal.
inline constexpr const char* DNS_PROVIDER_TOKEN_ENV = "CORVEL_DNS_PROVIDER_API_KEY";

/// Proves the token against the provider, and changes nothing there. Fails with the provider's
/// own message.
Result<> preflight_dns01_provider(const corvel::config::DnsProviderPlan& provider,
                                  const dns::SecretString& token);

using Dns01Preflight =
    std::function<Result<>(const corvel::config::DnsProviderPlan&, const dns::SecretString&)>;

/// Stores the provider's token under the plan's reference unless the control plane holds it
/// already, then writes the three settings that point the certificate manager at it.
Result<> configure_dns01_provider(const Client& client,
                                  const corvel::config::DnsProviderPlan& provider,
                                  const Dns01Preflight& preflight = preflight_dns01_provider);

}  // namespace corveladm::setup
