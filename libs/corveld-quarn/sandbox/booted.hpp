// The booted pool: complete sandbox zones, identity and network in place, kept hidden from
// inventory and with no address allowed on their VNIC until they are handed to their user.
#pragma once

#include <string>

#include "corvel-base/result.hpp"
#include "corveld-quarn/sandbox/spec.hpp"

namespace corvel::quarn::sandbox {

/// The zone's own script and the two pool marks; refused when the spec allows an address.
Result<std::string> build_booted_entry_zonecfg(const SandboxZoneSpec& spec);

/// The script that removes the pool marks and allows the VNIC the spec's addresses.
Result<std::string> build_booted_handover_zonecfg(const SandboxZoneSpec& spec);

}  // namespace corvel::quarn::sandbox
