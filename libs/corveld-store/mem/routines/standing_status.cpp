/*
 * Answers two questions about a tenant from the state handed in. Each is one lookup by id, and
 * they part on a miss: the standing falls back to Active, while the claimant fails with not found.
 */
#include "corveld-store/mem/routines/standing_status.hpp"

#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

StandingStatus standing_status(const Inner& inner, const Uuid& tenant_id) {
  const TenantStanding* standing = inner.tenancy->tenant_standings.find(tenant_id);
  return standing ? standing->status : StandingStatus::Active;
}

Result<Claimant> tenant_claimant(const Inner& inner, const Uuid& tenant_id) {
  const Tenant* tenant = inner.tenancy->tenants.find(tenant_id);
  if (!tenant) return not_found();
  return Claimant::by_silo(tenant->silo_id);
}

}  // namespace corvel::store::mem
