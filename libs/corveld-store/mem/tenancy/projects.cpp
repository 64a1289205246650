/*
 * Creates, reads and deletes projects while keeping three things in step: the project row, its own
 * usage row and its tenant's project count. A create checks the limits and charges the tenant in
 * the same change, and a delete undoes that charge once nothing holds the project any more.
 */
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/create_project.hpp"
#include "corveld-store/mem/tenancy/project_holdings.hpp"
#include "corveld-store/mem/tenancy/tenancy.hpp"

namespace corvel::store::mem {

Result<Project> create_project_admitted(Frame& frame, const Hooks& hooks, const Uuid& tenant_id,
                                        NewProject request, bool admitted) {
  // Drawn before the change begins, so a refused create still uses up an id.
  const Uuid id = frame.random_uuid();
  const auto check_name = [&]() -> Result<> {
    if (auto checked = store::name("project", request.name); !checked) {
      return as_store_error(checked.error());
    }
    return {};
  };
  return frame.change(hooks, check_name, [&](Inner& inner) -> Result<Project> {
    auto& projects = inner.tenancy->projects;
    TRY(stored(inner.tenancy->tenants, tenant_id));
    // Names are unique per tenant. This comes before the limits, so a duplicate is reported as
    // taken even when the tenant has no room left.
    if (projects.project_names.find(NameIn{tenant_id, request.name})) {
      return project_name_taken(request.name, tenant_id);
    }
    // The same delta is checked and then charged, so the amount admitted and the amount counted
    // cannot drift apart.
    const UsageDelta one_more{.projects = 1};
    TRY(check_limits(inner, tenant_id, std::nullopt, one_more, admitted));
    const Time now = frame.now();
    Project project = request.project(id, tenant_id, now);
    TRY(projects.put(id, project));
    TRY(inner.ledger->project_usage.put(id, ProjectUsage::fresh(tenant_id, id, now)));
    charge_usage(inner, tenant_id, std::nullopt, one_more, now);
    return project;
  });
}

Result<Project> MemTenancy::create_project(const Uuid& tenant_id, NewProject project) {
  return create_project_admitted(frame_, writes("create_project"), tenant_id, std::move(project),
                                 false);
}

Result<Project> MemTenancy::get_project(const Uuid& id) {
  return frame_.look(reads("get_project"), [&](const Inner& inner) -> Result<Project> {
    return *TRY(stored(inner.tenancy->projects, id));
  });
}

Result<> MemTenancy::delete_project(const Uuid& id) {
  return frame_.change(writes("delete_project"), [&](Inner& inner) -> Result<> {
    // Copied out of the row, since the charge below needs the tenant's id after the row is erased.
    const Uuid tenant_id = TRY(stored(inner.tenancy->projects, id))->tenant_id;
    // Has to come before the first erase: a refused delete leaves the project, its cap and its
    // usage row as they were.
    if (auto kind = project_dependency(inner, id)) return project_still_has(id, *kind);
    inner.tenancy->projects.erase(id);
    inner.ledger->project_caps.erase(id);
    inner.ledger->project_usage.erase(id);
    // Takes back the one project that the create charged, at tenant level with no project named.
    charge_usage(inner, tenant_id, std::nullopt, UsageDelta{.projects = -1}, frame_.now());
    return {};
  });
}

}  // namespace corvel::store::mem
