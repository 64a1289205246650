// How an operation reads and writes a tenant's standing under the lock it holds: every write is
// fenced by the billing epoch the caller read, and filed with its audit entry in the same step.
#pragma once

#include <optional>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store::mem {

struct Inner;

/// The stored standing, or what an absent one reads as at `now`.
TenantStanding current_standing(const Inner& inner, const Uuid& tenant_id, Time now);

/// The standing a fenced write starts from: `NotFound` for an id that names no tenant, and the
/// epoch's conflict when `expected` is given and the standing has another.
Result<TenantStanding> fenced_standing(const Inner& inner, const Uuid& tenant_id,
                                       std::optional<uint64_t> expected, Time now);

/// Stores the new standing and its audit entry in one step.
Result<> file_standing(Inner& inner, const TenantStanding& standing, AuditOutboxEntry audit);

}  // namespace corvel::store::mem
