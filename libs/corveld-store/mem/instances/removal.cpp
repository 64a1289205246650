// The end of an instance and the change of its shape, each moving the tenant's usage.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/compute/lifecycle_transition.hpp"
#include "corveld-store/ledger/instance_usage.hpp"
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {

// All refusals come before the first erase: attached filesystems, an unknown id, then an instance
// that may not be deleted yet. A new check belongs above the NIC loop.
Result<> MemInstances::delete_instance(const Uuid& id, bool force) {
  return frame_.change(writes("delete_instance"), [&](Inner& inner) -> Result<> {
    ComputeArea& compute = *inner.compute;
    NetArea& net = *inner.net;
    // An attachment names the instance even once the instance is gone, so it is read first.
    for (const auto& [attachment_id, attachment] : inner.services->filesystem_attachments) {
      if (attachment.instance_id == id)
        return conflict("instance {} still has filesystems attached", id.to_string());
    }
    // A copy, because the tenant, project and shape are still needed for the usage charge once
    // parts of the instance are being removed.
    const Instance instance = *TRY(stored(compute.instances, id));
    TRY(check_deletable(instance, force));

    // The ids are held in a set of their own, since erasing a NIC changes the index they come
    // from. The disks below are handled in the same way.
    const std::set<Uuid> nics = net.nics.nics_by_instance.ids(id);
    for (const Uuid& nic : nics) net.nics.erase(nic);

    uint64_t disk_bytes = 0;
    const std::set<Uuid> disks = compute.disks.disks_by_instance.ids(id);
    for (const Uuid& disk : disks) {
      const std::optional<Disk> gone = compute.disks.erase(disk);
      const uint64_t size = gone ? gone->size_bytes : 0;
      // The sum stops at the maximum instead of wrapping. With disk_bytes at UINT64_MAX - 5 and a
      // size of 10, the result is UINT64_MAX, where plain addition would give 4.
      disk_bytes = disk_bytes > UINT64_MAX - size ? UINT64_MAX : disk_bytes + size;
      apply_disk_ledgers(inner, disk, std::nullopt, std::nullopt, frame_.now());
    }
    // Charged once, after the loop, because the delta needs the total of all the disks.
    charge_usage(inner, instance.tenant_id, instance.project_id,
                 removal_delta(instance, disk_bytes), frame_.now());

    // A floating IP belongs to its project: the instance's end detaches it and keeps it.
    const Time now = frame_.now();
    // The ids are collected first so that the table is not modified while it is being iterated.
    std::vector<Uuid> attached;
    for (const auto& [ip_id, ip] : net.floating_ips) {
      if (ip.attached_to && ip.attached_to->instance_id == id) attached.push_back(ip_id);
    }
    for (const Uuid& ip_id : attached) {
      TRY(net.floating_ips.modify(ip_id, [&](FloatingIp& ip) {
        ip.attached_to.reset();
        ip.hosted_cn.reset();
        ip.updated_at = now;
      }));
    }
    inner.sandbox->unbound_sandbox_instances.erase(id);
    compute.instances.erase(id);
    return {};
  });
}

Result<Instance> MemInstances::reshape_instance(const Uuid& id, uint32_t cpu,
                                                uint64_t memory_bytes) {
  return frame_.change(writes("reshape_instance"), [&](Inner& inner) -> Result<Instance> {
    Instance* instance = TRY(stored(inner.compute->instances.in_place(), id));
    // An unchanged shape leaves before the limits, so it succeeds even for a tenant already at its
    // limit.
    if (instance->cpu == cpu && instance->memory_bytes == memory_bytes) return *instance;
    // The delta has to be taken while the record still holds the old cpu and memory; after the
    // assignments there would be no difference to measure.
    const UsageDelta delta = reshape_delta(*instance, cpu, memory_bytes);
    TRY(check_limits(inner, instance->tenant_id, instance->project_id, delta));
    instance->cpu = cpu;
    instance->memory_bytes = memory_bytes;
    // Copied before the charge gets the whole of inner, so the charge and the returned value do
    // not rest on the pointer into the table.
    const Instance reshaped = *instance;
    charge_usage(inner, reshaped.tenant_id, reshaped.project_id, delta, frame_.now());
    return reshaped;
  });
}

}  // namespace corvel::store::mem
