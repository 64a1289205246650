// The certificate gate of genesis: when the answers ask for ACME certificates, the data center is
// not handed over until the control plane holds its wildcard bundle (the wildcard under the zone
// and the apex). Each ask also prompts the control plane to issue.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"
#include "corveladm/setup/dns_genesis.hpp"

namespace corveladm::setup {

inline constexpr std::chrono::seconds CERTIFICATE_WAIT_LIMIT{600};
inline constexpr std::chrono::seconds CERTIFICATE_POLL_PAUSE{5};

struct WildcardBundle {
  uint64_t version = 0;
  std::string not_after;  ///< RFC 3339.
};

/// Asks for the bundle every five seconds, and prints the issuance condition each time it
/// changes. A failed ask ends the wait at once; no ask starts after ten minutes.
Result<WildcardBundle> wait_for_certificate(const Client& client, std::string_view domain,
                                            Clock& clock);

/// The same through the operator's session for `endpoint`.
Result<WildcardBundle> wait_for_certificate(const std::string& endpoint, std::string_view domain);

/// Waits for the bundle when the DNS block enables ACME, and does nothing otherwise. With `force`,
/// a bundle that does not come is a warning and genesis goes on.
Result<> await_first_certificate(const std::string& endpoint, const DnsGenesis& dns, bool force);

}  // namespace corveladm::setup
