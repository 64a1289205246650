// The relay slots a tenant's SSH relays hold, which its `ssh_relays` limit bounds.
#pragma once

#include <cstdint>

#include "corvel-base/uuid.hpp"

namespace corvel::store::mem {

struct Inner;

/// The slots the tenant's relays hold outside the subnet `except` (the nil id leaves out none):
/// one for a relay in any state but absent, and one for an absent relay whose subnet still keeps
/// a relay or is gone.
uint64_t tenant_relays_held(const Inner& inner, const Uuid& tenant_id, const Uuid& except);

}  // namespace corvel::store::mem
