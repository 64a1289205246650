#include "corveld-store/mem/routines/charge_usage.hpp"

#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// Moves the row (made, uncertified, when there is none) and stamps it.
template <class Row, class Rows>
void charge(Rows& rows, const Uuid& id, Row fresh, const UsageDelta& delta, Time at) {
  const Row* current = rows.find(id);
  Row row = current ? *current : std::move(fresh);
  row.totals.apply(delta);
  ++row.generation;
  row.updated_at = at;
  (void)rows.put(id, std::move(row));  // a usage table has no index to refuse it
}

}  // namespace

void charge_usage(Inner& inner, const Uuid& tenant_id, const std::optional<Uuid>& project_id,
                  const UsageDelta& delta, Time at) {
  if (delta.is_zero()) return;
  LedgerArea& ledger = *inner.ledger;
  UsageDelta in_project = delta;
  in_project.projects = 0;
  if (project_id && !in_project.is_zero()) {
    charge(ledger.project_usage, *project_id,
           ProjectUsage{.tenant_id = tenant_id,
                        .project_id = *project_id,
                        .accounting_version = 0,
                        .updated_at = at},
           in_project, at);
  }
  charge(ledger.tenant_usage, tenant_id,
         TenantUsage{.tenant_id = tenant_id, .accounting_version = 0, .updated_at = at}, delta, at);
}

}  // namespace corvel::store::mem
