// New MAC addresses for NICs and gateways: locally administered unicast ("02:" and five random
// octets), already in the canonical form of `canonical_mac`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "corvel-base/random.hpp"

namespace corvel::store {

/// Gives `count` random bytes.
using RandomSource = std::function<std::string(size_t count)>;

/// Draws six bytes and discards the first. Uniqueness is the caller's concern.
std::string generate_mac(const RandomSource& random = random_bytes);

}  // namespace corvel::store
