// The addresses of a setup run, from its flags, its profile or lowered from approved answers, held
// against each other and against the networks they sit on, by the rules that the answers' findings
// hold a document's addresses to. Done before the host is read, so that a dry run refuses what the
// real run would, and an address that no zone could use never reaches the host.
#pragma once

#include <optional>

#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"
#include "corveladm/setup/opts.hpp"
#include "corveladm/setup/profile.hpp"

namespace corveladm::setup {

/// What plan resolution has decided before it reads the host.
struct AddressFrame {
  bool poc = true;
  /// The host-private admin network of an approved answers plan.
  std::optional<Cidr> host_private;
  bool with_clickhouse = false;
  bool with_booter = false;
  bool with_dorvad = false;
};

/// Each refusal names the flag or the profile's key that gave the address, under "profile PATH"
/// when the profile did. An address that is not IPv4 text is the value checks' to refuse.
Result<> check_plan_addresses(const SetupOpts& opts, const SetupConfig& config,
                              const std::optional<Path>& profile, const AddressFrame& frame);

}  // namespace corveladm::setup
