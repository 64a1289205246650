// A served DNS zone's generation: the cursor of its change feed and the serial of its SOA record.
// Every change of a zone's configuration or records raises it in the same change, under the
// caller's write lock; the caller wakes `dns_zone_changed` once it has released the lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// One more than the zone had (0 for a zone never raised), stored and given back.
uint64_t bump_dns_gen(Inner& inner, std::string_view zone);

/// The zone's generation; 0 for one never raised.
uint64_t dns_gen(const Inner& inner, std::string_view zone);

}  // namespace corvel::store::mem
