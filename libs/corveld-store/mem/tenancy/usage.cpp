/*
 * Serves the usage side of the limits store: it reads the stored totals of a tenant or project,
 * counts a project's holdings, and lets a reconciler replace a row with its own count. Reads run
 * through the frame's look and writes through its change. A reconciler passes back the generation
 * it read; if the row has moved on since, its count is stale and is turned down with false.
 */
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/limits.hpp"
#include "corveld-store/mem/tenancy/project_holdings.hpp"

namespace corvel::store::mem {
namespace {

/// The compare-and-set of a reconcile: the row must still stand at `expected` (absent: there is
/// no row); it is then stored one generation on.
template <class Row, class Rows>
Result<bool> reconcile(Rows& rows, const Uuid& id, std::optional<uint64_t> expected, Row row) {
  const Row* current = rows.find(id);
  // With a row, expected must equal its generation, and an absent expected never does; without a
  // row, expected must be absent. False is an ordinary answer, not an error, and nothing has been
  // written by then.
  if (current ? expected != current->generation : expected.has_value()) return false;
  // The generation in the caller's row is overwritten: expected 5 stores 6, and a first row starts
  // at 1.
  row.generation = expected ? *expected + 1 : 1;
  TRY(rows.put(id, std::move(row)));
  return true;
}

}  // namespace

Result<std::optional<TenantUsage>> MemLimits::get_tenant_usage(const Uuid& tenant_id) {
  return frame_.look(reads("get_tenant_usage"),
                     [&](const Inner& inner) -> Result<std::optional<TenantUsage>> {
                       const TenantUsage* usage = inner.ledger->tenant_usage.find(tenant_id);
                       // An unknown tenant also ends here, so it reads as absent and not as an
                       // error.
                       if (!usage) return std::nullopt;
                       return *usage;
                     });
}

Result<std::optional<ProjectUsage>> MemLimits::get_project_usage(const Uuid& tenant_id,
                                                                 const Uuid& project_id) {
  return frame_.look(reads("get_project_usage"),
                     [&](const Inner& inner) -> Result<std::optional<ProjectUsage>> {
                       const Project* project = inner.tenancy->projects.find(project_id);
                       // Usage is looked up by project id alone, so ownership is checked on the
                       // project record: another tenant's project reads as absent.
                       if (!project || project->tenant_id != tenant_id) return std::nullopt;
                       const ProjectUsage* usage = inner.ledger->project_usage.find(project_id);
                       if (!usage) return std::nullopt;
                       return *usage;
                     });
}

Result<UsageTotals> MemLimits::count_project_holdings(const Uuid& project_id) {
  return frame_.look(reads("count_project_holdings"),
                     [&](const Inner& inner) -> Result<UsageTotals> {
                       return project_holdings(inner, project_id);
                     });
}

Result<bool> MemLimits::reconcile_tenant_usage(const Uuid& tenant_id,
                                               std::optional<uint64_t> expected_generation,
                                               TenantUsage usage) {
  return frame_.change(writes("reconcile_tenant_usage"), [&](Inner& inner) -> Result<bool> {
    // Without this check an absent expected generation could create a usage row for a tenant that
    // does not exist.
    if (!inner.tenancy->tenants.contains(tenant_id)) return false;
    return reconcile(inner.ledger->tenant_usage, tenant_id, expected_generation, usage);
  });
}

Result<bool> MemLimits::reconcile_project_usage(const Uuid& project_id,
                                                std::optional<uint64_t> expected_generation,
                                                ProjectUsage usage) {
  return frame_.change(writes("reconcile_project_usage"), [&](Inner& inner) -> Result<bool> {
    // The same guard for projects, which may be deleted while a reconciler is still counting.
    if (!inner.tenancy->projects.contains(project_id)) return false;
    return reconcile(inner.ledger->project_usage, project_id, expected_generation, usage);
  });
}

}  // namespace corvel::store::mem
