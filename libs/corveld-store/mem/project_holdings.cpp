#include "corveld-store/mem/project_holdings.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

// Of the kinds a project owns, the store keeps instances and their disks, VPCs, floating IPs, NAT
// gateways and SSH relays so far: external IPs, load balancers, filesystems, sandboxes and images
// each add their test and their count here, in the order above, with their table.

namespace {

/// A tenant's own instance or a sandbox's: the platform's instances hold nothing of a project.
template <class Each>
void for_each_counted_instance(const Inner& inner, const Uuid& project_id, Each&& each) {
  for (const auto& [id, instance] : inner.compute->instances) {
    if (instance.project_id == project_id && is_tenant_workload(instance.provenance))
      each(instance);
  }
}

}  // namespace

std::optional<std::string_view> project_dependency(const Inner& inner, const Uuid& project_id) {
  const NetArea& net = *inner.net;
  bool instances = false;
  for_each_counted_instance(inner, project_id, [&](const Instance&) { instances = true; });
  if (instances) return "instances";
  if (!net.vpcs.vpcs_by_project.ids(project_id).empty()) return "VPCs";
  if (!net.floating_ips.floating_ips_by_project.ids(project_id).empty()) return "floating IPs";
  const bool relays = std::ranges::any_of(net.ssh_relays, [&](const auto& entry) {
    return entry.second.project_id == project_id && entry.second.state != SshRelayState::Absent;
  });
  if (relays) return "platform resources";
  return std::nullopt;
}

UsageTotals project_holdings(const Inner& inner, const Uuid& project_id) {
  UsageTotals held;
  const Disks& disks = inner.compute->disks;
  for_each_counted_instance(inner, project_id, [&](const Instance& instance) {
    ++held.instance_count;
    held.cpu += instance.cpu;
    held.memory_bytes = corvel::saturating_add(held.memory_bytes, instance.memory_bytes);
    for (const Uuid& disk : disks.disks_by_instance.ids(instance.id))
      held.disk_bytes = corvel::saturating_add(held.disk_bytes, disks.find(disk)->size_bytes);
  });
  held.nat_gateways = std::ranges::count_if(inner.net->nat_gateways, [&](const auto& entry) {
    return entry.second.project_id == project_id;
  });
  return held;
}

}  // namespace corvel::store::mem
