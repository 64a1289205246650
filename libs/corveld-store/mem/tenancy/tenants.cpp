/*
 * Creates, reads, updates and deletes tenants, keeping each tenant's usage row in the ledger in
 * step with its row. Every create checks the name's form first, then runs the shared checks
 * against the stored tables, and files through file_tenant, which create_silo uses as well. Names
 * are unique within a silo, so two silos may each have a tenant called "default".
 */
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/tenancy.hpp"

namespace corvel::store::mem {
namespace {

Result<> check_tenant_name(std::string_view name) {
  if (auto checked = store::name("tenant", name); !checked) return as_store_error(checked.error());
  return {};
}

/// What a new tenant must find: its silo, its name free in the silo, its id unused.
Result<> check_new_tenant(const Inner& inner, const Uuid& silo_id, const Uuid& tenant_id,
                          const std::string& name) {
  const TenancyArea& tenancy = *inner.tenancy;
  // The order decides which error a caller sees: a missing silo first, then a taken name, then a
  // used id.
  TRY(stored(tenancy.silos, silo_id));
  if (tenancy.tenants.tenant_names.find(NameIn{silo_id, name}))
    return tenant_name_taken(name, silo_id);
  if (tenancy.tenants.contains(tenant_id)) return tenant_exists(tenant_id);
  return {};
}

}  // namespace

std::unique_ptr<TenancyStore> make_tenancy_store(Frame& frame) {
  return std::make_unique<MemTenancy>(frame);
}

Result<> file_tenant(Inner& inner, const Tenant& tenant) {
  TRY(inner.tenancy->tenants.put(tenant.id, tenant));
  // The usage row starts at the tenant's own creation time, so no second reading of the clock is
  // needed.
  TRY(inner.ledger->tenant_usage.put(tenant.id, TenantUsage::fresh(tenant.id, tenant.created_at)));
  return {};
}

// Delegates with no storage binding, so the change runs under the hooks of
// create_tenant_with_binding and not under a name of its own.
Result<Tenant> MemTenancy::create_tenant(const Uuid& silo_id, NewTenant tenant) {
  // Drawn first, and lost when the creation is refused.
  return create_tenant_with_binding(silo_id, frame_.random_uuid(), std::move(tenant), std::nullopt,
                                    std::nullopt);
}

Result<Tenant> MemTenancy::create_tenant_with_binding(
    const Uuid& silo_id, const Uuid& tenant_id, NewTenant request,
    const std::optional<Uuid>& storage_workspace_id,
    const std::optional<Uuid>& storage_cluster_id) {
  return frame_.change(
      writes("create_tenant_with_binding"), [&] { return check_tenant_name(request.name); },
      [&](Inner& inner) -> Result<Tenant> {
        // Has to run inside the change: the name and id must still be free when the tenant is
        // filed.
        TRY(check_new_tenant(inner, silo_id, tenant_id, request.name));
        Tenant tenant = request.tenant(tenant_id, silo_id, frame_.now());
        tenant.storage_workspace_id = storage_workspace_id;
        tenant.storage_cluster_id = storage_cluster_id;
        TRY(file_tenant(inner, tenant));
        return tenant;
      });
}

Result<std::pair<Tenant, TenantStanding>> MemTenancy::create_tenant_with_standing(
    const Uuid& silo_id, const Uuid& tenant_id, NewTenant request, InitialStanding initial,
    AuditOutboxEntry audit) {
  return frame_.change(
      writes("create_tenant_with_standing"), [&] { return check_tenant_name(request.name); },
      [&](Inner& inner) -> Result<std::pair<Tenant, TenantStanding>> {
        TRY(check_new_tenant(inner, silo_id, tenant_id, request.name));
        const Time now = frame_.now();
        const Tenant tenant = request.tenant(tenant_id, silo_id, now);
        // The first standing is made as a step from the default one, so it goes through the same
        // `next` that later changes use. The tenant and its standing carry the same time.
        TenantStanding standing =
            TenantStanding::default_for(tenant_id, now)
                .next(initial.status, initial.admission, std::move(initial.reason),
                      initial.expires_at, std::move(initial.updated_by), now);
        // Set by hand because `next` takes no such argument.
        standing.satisfied = std::move(initial.satisfied);
        TRY(file_tenant(inner, tenant));
        TRY(inner.tenancy->tenant_standings.put(tenant_id, standing));
        // Comes after the last step that can fail, so a refused create files no audit entry.
        file_audit(inner, std::move(audit));
        return std::pair{tenant, std::move(standing)};
      });
}

Result<Tenant> MemTenancy::get_tenant(const Uuid& id) {
  return frame_.look(reads("get_tenant"), [&](const Inner& inner) -> Result<Tenant> {
    return *TRY(stored(inner.tenancy->tenants, id));
  });
}

Result<Tenant> MemTenancy::update_tenant(const Uuid& id, TenantUpdate update) {
  return frame_.change(
      writes("update_tenant"),
      [&]() -> Result<> { return update.name ? check_tenant_name(*update.name) : Result<>{}; },
      [&](Inner& inner) -> Result<Tenant> {
        auto& tenants = inner.tenancy->tenants;
        // Ends the call for an unknown id, so the lookup dereferenced at the end has a row to
        // find.
        TRY(stored(tenants, id));
        // Edits through `modify` and not through a pointer to the row. It can fail, and the update
        // then ends with its error.
        TRY(tenants.modify(id, [&](Tenant& tenant) {
          if (update.name) tenant.name = *update.name;
          if (update.description) tenant.description = *update.description;
        }));
        return *tenants.find(id);
      });
}

Result<> MemTenancy::delete_tenant(const Uuid& id) {
  return frame_.change(writes("delete_tenant"), [&](Inner& inner) -> Result<> {
    TRY(stored(inner.tenancy->tenants, id));
    // Looks for projects before erasing anything, so a refused delete changes nothing. Projects
    // have to be deleted first, and nothing here removes them along with the tenant.
    if (!inner.tenancy->projects.projects_by_tenant.ids(id).empty()) return tenant_has_projects(id);
    inner.tenancy->tenants.erase(id);
    // The ledger rows are keyed by the tenant's id and do not go with the tenant row by
    // themselves, so usage and override are erased in the same change.
    inner.ledger->tenant_usage.erase(id);
    inner.ledger->tenant_limit_overrides.erase(id);
    return {};
  });
}

}  // namespace corvel::store::mem
