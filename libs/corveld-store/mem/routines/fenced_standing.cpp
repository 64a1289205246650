/*
 * Hands out a tenant's standing after testing the caller's epoch, and stores the changed one with
 * its audit entry. `file_standing` does not test the epoch itself, so both calls belong under one
 * hold of the lock.
 */
#include "corveld-store/mem/routines/fenced_standing.hpp"

#include <utility>

#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

TenantStanding current_standing(const Inner& inner, const Uuid& tenant_id, Time now) {
  const TenantStanding* standing = inner.tenancy->tenant_standings.find(tenant_id);
  return standing ? *standing : TenantStanding::default_for(tenant_id, now);
}

Result<TenantStanding> fenced_standing(const Inner& inner, const Uuid& tenant_id,
                                       std::optional<uint64_t> expected, Time now) {
  // An absent standing reads as the default one, so without this test an unknown tenant would
  // pass.
  TRY(stored(inner.tenancy->tenants, tenant_id));
  TenantStanding standing = current_standing(inner, tenant_id, now);
  TRY(standing.check_epoch(expected));
  return standing;
}

Result<> file_standing(Inner& inner, const TenantStanding& standing, AuditOutboxEntry audit) {
  // A refused put returns here, before any audit entry is filed.
  TRY(inner.tenancy->tenant_standings.put(standing.tenant_id, standing));
  file_audit(inner, std::move(audit));
  return {};
}

}  // namespace corvel::store::mem
