// What placement weighs a tenant's instances by: each instance with the fault domain of its host
// node, and the affinity rows of the tenant. Both scan every record; neither is indexed by tenant.
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

Result<std::vector<InstanceAffinity>> MemInstances::list_instance_affinities_for_tenant(
    const Uuid& tenant_id) {
  return frame_.look(reads("list_instance_affinities_for_tenant"),
                     [&](const Inner& inner) -> Result<std::vector<InstanceAffinity>> {
                       std::vector<InstanceAffinity> rows;
                       for (const auto& [id, row] : inner.compute->instance_affinities) {
                         if (row.tenant_uuid == tenant_id) rows.push_back(row);
                       }
                       return rows;
                     });
}

Result<std::vector<TenantInstanceProjection>> MemInstances::list_tenant_instance_projections(
    const Uuid& tenant_id) {
  return frame_.look(
      reads("list_tenant_instance_projections"),
      [&](const Inner& inner) -> Result<std::vector<TenantInstanceProjection>> {
        const ComputeArea& compute = *inner.compute;
        std::vector<TenantInstanceProjection> projections;
        for (const auto& [id, instance] : compute.instances) {
          if (instance.tenant_id != tenant_id) continue;
          std::optional<std::string> fault_domain;
          if (instance.host_cn_uuid) {
            const auto placement = compute.cn_placements.find(*instance.host_cn_uuid);
            if (placement != compute.cn_placements.end())
              fault_domain = placement->second.fault_domain;
          }
          projections.push_back({.instance = instance, .fault_domain = std::move(fault_domain)});
        }
        return projections;
      });
}

}  // namespace corvel::store::mem
