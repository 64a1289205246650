// The relay slots a tenant's SSH relays hold, which its `ssh_relays` limit bounds, and how a
// subnet gets its relay record. The callers hold the write lock (the read lock for counting), and
// follow every change of a relay or of a subnet that keeps one with `sync_relay_slots`.
#pragma once

#include <cstdint>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"

namespace corvel::store {
struct Subnet;
}

namespace corvel::store::mem {

struct Inner;

/// The slots the tenant's relays hold outside the subnet `except` (the nil id leaves out none):
/// one for a relay in any state but absent, and one for an absent relay whose subnet still keeps
/// a relay or is gone.
uint64_t tenant_relays_held(const Inner& inner, const Uuid& tenant_id, const Uuid& except);

/// Brings the tenant's `ssh_relays` usage to the slots its relays hold; a total that is right
/// already is left untouched.
void sync_relay_slots(Inner& inner, const Uuid& tenant_id, Time now);

/// Gives the subnet its relay record, absent at generation 1 under `id`, unless it has one in
/// whatever state. Usage is left to `sync_relay_slots`.
void reserve_ssh_relay(Inner& inner, const Subnet& subnet, const Uuid& id, Time now);

}  // namespace corvel::store::mem
