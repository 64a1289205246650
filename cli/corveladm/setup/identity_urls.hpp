// Where the identity service beside corveld is reached. Its issuer URL goes into the zone's
// first-boot metadata at genesis and cannot change once a realm is seeded, so it is decided once,
// and a bring-up whose issuer would not survive is refused before anything changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

struct IdentityUrls {
  /// Served with a certificate for "auth.<zone>"; otherwise plaintext.
  bool secure = false;
  /// Secure: the issuer's host. Plaintext: the issuer's URL.
  std::string issuer;
  std::string admin_public_url;

  /// What realm URLs are formed from: the issuer's URL without a port.
  std::string issuer_base() const;
};

Result<IdentityUrls> identity_urls(const Plan& plan, const DnsGenesis* dns);

/// Whether the identity service beside the corveld at `host` answers its health check: over the
/// data center's TLS when the DNS block has ACME, else in plaintext. Every failure is "no".
bool duzazadov_healthy(std::string_view host, const DnsGenesis* dns);

/// The closing lines about the SSO root password, without line ends. The password itself is
/// shown only on a terminal.
std::vector<std::string> sso_credential_lines(const std::optional<Secret>& password,
                                              const std::optional<std::string>& handoff,
                                              bool terminal, const Uuid& zone);

}  // namespace corveladm::setup
