// The tenancy listings by parent, and the record that a member's removal leaves under the user.
#include <vector>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/tenancy.hpp"

namespace corvel::store::mem {

Result<std::vector<Tenant>> MemTenancy::list_tenants_in_silo(const Uuid& silo_id) {
  return frame_.look(reads("list_tenants_in_silo"),
                     [&](const Inner& inner) -> Result<std::vector<Tenant>> {
                       // Tells an unknown silo, which is an error, from a silo without tenants,
                       // which is an empty list.
                       TRY(stored(inner.tenancy->silos, silo_id));
                       std::vector<Tenant> listed;
                       // Walks every tenant and filters by silo, so the cost grows with the whole
                       // table and not with the silo. The result keeps the table's order.
                       for (const auto& [id, tenant] : inner.tenancy->tenants) {
                         if (tenant.silo_id == silo_id) listed.push_back(tenant);
                       }
                       return listed;
                     });
}

Result<std::vector<Project>> MemTenancy::list_projects_in_tenant(const Uuid& tenant_id) {
  return frame_.look(reads("list_projects_in_tenant"),
                     [&](const Inner& inner) -> Result<std::vector<Project>> {
                       const Projects& projects = inner.tenancy->projects;
                       std::vector<Project> listed;
                       // Goes through the by-tenant index and touches only this tenant's projects.
                       // The lookup is dereferenced unchecked, so every id in the index has to
                       // have its row in the project table.
                       for (const Uuid& id : projects.projects_by_tenant.ids(tenant_id))
                         listed.push_back(*projects.find(id));
                       return listed;
                     });
}

Result<std::optional<TenantUnlink>> MemTenancy::get_tenant_unlink(const Uuid& user_id) {
  return frame_.look(reads("get_tenant_unlink"),
                     [&](const Inner& inner) -> Result<std::optional<TenantUnlink>> {
                       // Keyed by the user and not by the tenant. A user without a record gets an
                       // empty optional, not an error.
                       return copy_if_stored(inner.tenancy->tenant_unlink, user_id);
                     });
}

}  // namespace corvel::store::mem
