#include "corveld-store/mem/routines/check_limits.hpp"

#include "corveld-store/ledger/admission.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

Result<> check_limits(const Inner& inner, const Uuid& tenant_id,
                      const std::optional<Uuid>& project_id, const UsageDelta& delta,
                      bool admitted) {
  if (!delta.has_increase()) return {};
  const Tenant* tenant = inner.tenancy->tenants.find(tenant_id);
  if (!tenant) return not_found();

  const LedgerArea& ledger = *inner.ledger;
  AdmissionContext context{
      .tenant_id = tenant_id,
      .silo_id = tenant->silo_id,
      .silo_limits = ledger.silo_limits.find(tenant->silo_id),
      .tenant_override = ledger.tenant_limit_overrides.find(tenant_id),
      .tenant_usage = ledger.tenant_usage.find(tenant_id),
      .standing = standing_status(inner, tenant_id),
  };
  if (project_id) {
    context.project = ProjectAdmission{.project_id = *project_id,
                                       .cap = ledger.project_caps.find(*project_id),
                                       .usage = ledger.project_usage.find(*project_id)};
  }
  return admit(context, delta, admitted);
}

}  // namespace corvel::store::mem
