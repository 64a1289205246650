// What a tenant's standing and silo mean to the operations that provision for it, read on the
// state the caller has locked.
#pragma once

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/tenancy/standing.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store::mem {

struct Inner;

/// The stored standing's status; `Active` for a tenant without one, and for an id that names no
/// tenant.
StandingStatus standing_status(const Inner& inner, const Uuid& tenant_id);

/// The party a tenant draws shared address ranges for: its silo. `NotFound` for an id that names
/// no tenant.
Result<Claimant> tenant_claimant(const Inner& inner, const Uuid& tenant_id);

}  // namespace corvel::store::mem
