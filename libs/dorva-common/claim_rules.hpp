// The steps that capability tokens and file-slice tokens have in common. For this library's
// sources.
#pragma once

#include <string_view>

#include "dorva-common/claim.hpp"
#include "dorva-common/token_error.hpp"

namespace corvel::dorva {

/// The claim with a new nonce and the window from `now` for `ttl`. Both ends lose their fraction,
/// so a lifetime under one second can make an empty window.
Result<CapabilityClaim> stamped(CapabilityClaim claim, Time now, Duration ttl);

/// The version is ours and the permissions are a valid set.
Result<> check_version_and_permissions(const CapabilityClaim& claim);

/// The window is neither empty nor longer than `max`.
Result<> check_window(const CapabilityClaim& claim, Duration max);
Result<> check_ttl(Duration ttl, Duration max);

Result<> check_domain(const CapabilityClaim& claim, CapabilityDomain expected);
Result<> check_region(const CapabilityClaim& claim, uint16_t expected);

/// A token may be a minute early, for clocks differ. Expiry has no grace.
Result<> check_current(const CapabilityClaim& claim, Time now);

Error unrecognised_issuer_key(std::string_view key_id);

}  // namespace corvel::dorva
