// The silo realms that corveld trusts: the value of corvel:duzazadov_silo_realms in the corveld
// zone, each entry "silo=realm". The value is read cut at commas and white space, and written as
// hyphenated lower-case pairs joined by ",".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corveladm/identity/corveld_zone.hpp"

namespace corveladm {

/// One entry of the value, as stored.
struct SiloRealmEntry {
  std::string raw;
  std::string silo;                  // before the first "=", or all of `raw`
  std::optional<std::string> realm;  // after the first "="

  explicit SiloRealmEntry(std::string_view piece);

  /// The pair, or why corveld refuses the entry.
  Result<std::pair<Uuid, Uuid>> binding() const;
};

std::vector<SiloRealmEntry> silo_realm_entries(std::string_view value);

/// `current` with `silo` bound to `realm`, or why corveld would not start on it.
Result<std::string> compose_silo_realms(std::string_view current, std::string_view silo,
                                        std::string_view realm);

struct SiloTrustSet {
  SiloTrust trust;
  bool written = false;
};

/// Reads, composes, writes and reads back, all under the zone's lock, so that two operators
/// binding two silos at once keep both bindings.
Result<SiloTrustSet> run_set_silo_trust(ZoneConfig& zone, std::string_view silo,
                                        std::string_view realm);

void print_silo_trust_set(const SiloTrustSet& outcome);
void print_silo_trust_list(const SiloTrust& trust);

}  // namespace corveladm
