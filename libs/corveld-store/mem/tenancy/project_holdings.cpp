/*
 * Answers two questions about a project from the tables of the compute, network, sandbox and
 * services areas: which kind of record still blocks its delete, and how much it holds. Both share
 * the instance filter and the sandbox count, so they agree on what counts there. Kinds with a
 * by-project index are looked up; the others are found by walking the whole table. Nothing is
 * written.
 */
#include "corveld-store/mem/tenancy/project_holdings.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/services/filesystem.hpp"

namespace corvel::store::mem {

namespace {

/// A tenant's own instance or a sandbox's: the platform's instances hold nothing of a project.
template <class Each>
void for_each_counted_instance(const Inner& inner, const Uuid& project_id, Each&& each) {
  // There is no early exit: the callback sees every matching instance, even when the caller only
  // wants to know whether one exists.
  for (const auto& [id, instance] : inner.compute->instances) {
    if (instance.project_id == project_id && is_tenant_workload(instance.provenance))
      each(instance);
  }
}

uint64_t sandboxes_of(const Inner& inner, const Uuid& project_id) {
  return std::ranges::count_if(inner.sandbox->sandboxes, [&](const auto& entry) {
    return entry.second.project_id == project_id;
  });
}

bool has_project_images(const Inner& inner, const Uuid& project_id) {
  // The names are ordered by owner and then by name, so one seek replaces a walk over all images.
  // The seek may land on the end or on another project's first name, hence both tests below.
  const auto& names = inner.compute->images.project_image_names.entries();
  const auto first = names.lower_bound(OwnerName{project_id, ""});
  return first != names.end() && first->first.first == project_id;
}

}  // namespace

// The checks run in a fixed order and the first hit is returned, so a project with both VPCs and
// images is reported as holding "VPCs". Changing the order changes the label that delete_project
// passes to its refusal.
std::optional<std::string_view> project_dependency(const Inner& inner, const Uuid& project_id) {
  const NetArea& net = *inner.net;
  const ServicesArea& services = *inner.services;
  bool instances = false;
  for_each_counted_instance(inner, project_id, [&](const Instance&) { instances = true; });
  if (instances) return "instances";
  if (!net.vpcs.vpcs_by_project.ids(project_id).empty()) return "VPCs";
  if (!net.floating_ips.floating_ips_by_project.ids(project_id).empty()) return "floating IPs";
  if (!services.external_ips.external_ips_by_project.ids(project_id).empty()) return "external IPs";
  if (!services.filesystems.filesystems_by_project.ids(project_id).empty()) return "filesystems";
  if (sandboxes_of(inner, project_id) > 0) return "sandboxes";
  const bool relays = std::ranges::any_of(net.ssh_relays, [&](const auto& entry) {
    return entry.second.project_id == project_id && entry.second.state != SshRelayState::Absent;
  });
  if (relays) return "platform resources";
  if (has_project_images(inner, project_id)) return "images";
  return std::nullopt;
}

UsageTotals project_holdings(const Inner& inner, const Uuid& project_id) {
  UsageTotals held;
  const Disks& disks = inner.compute->disks;
  for_each_counted_instance(inner, project_id, [&](const Instance& instance) {
    ++held.instance_count;
    held.cpu += instance.cpu;
    // Byte sums saturate: a total that would overflow stays at the largest value and does not wrap
    // round to a small one.
    held.memory_bytes = corvel::saturating_add(held.memory_bytes, instance.memory_bytes);
    // Disks are reached through their instance, so a disk attached to no counted instance adds
    // nothing. The lookup is dereferenced unchecked and relies on the index naming only disks that
    // are in the table.
    for (const Uuid& disk : disks.disks_by_instance.ids(instance.id))
      held.disk_bytes = corvel::saturating_add(held.disk_bytes, disks.find(disk)->size_bytes);
  });
  held.nat_gateways = std::ranges::count_if(inner.net->nat_gateways, [&](const auto& entry) {
    return entry.second.project_id == project_id;
  });

  const ServicesArea& services = *inner.services;
  held.load_balancers = services.load_balancers.load_balancers_by_project.ids(project_id).size();
  const Filesystems& filesystems = services.filesystems;
  for (const Uuid& id : filesystems.filesystems_by_project.ids(project_id)) {
    ++held.filesystems;
    const auto bytes = static_cast<uint64_t>(charged_size(*filesystems.find(id)));
    held.filesystem_bytes = corvel::saturating_add(held.filesystem_bytes, bytes);
  }
  // Two tables feed one figure: 2 external IPs and 3 floating IPs are held as 5.
  held.external_ips = services.external_ips.external_ips_by_project.ids(project_id).size() +
                      inner.net->floating_ips.floating_ips_by_project.ids(project_id).size();
  held.sandboxes = sandboxes_of(inner, project_id);
  return held;
}

}  // namespace corvel::store::mem
