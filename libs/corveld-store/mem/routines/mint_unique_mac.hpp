// A new NIC's MAC: locally administered, and held by no stored NIC. The caller holds the write
// lock and stores the NIC with it before releasing.
#pragma once

#include <string>

#include "corveld-store/base/mac_source.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// Draws with `generate_mac` until a MAC no NIC holds comes up (2^40 may be drawn).
std::string mint_unique_mac(const Inner& inner, const RandomSource& random);

}  // namespace corvel::store::mem
