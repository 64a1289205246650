// The store's sequence counters (the job queue's, the peer moves'), which number what they hand
// out in order and never wrap.
#pragma once

#include <cstdint>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::store::mem {

/// The counter's value, after which it moves on by one. A counter at its largest value is
/// refused as a backend error reading `exhausted`, and stays as it is.
Result<uint64_t> draw_seq(uint64_t& counter, std::string_view exhausted);

}  // namespace corvel::store::mem
