// What changes of an instance beside its lifecycle: its node, brand, tags, package and traits.
#include <limits>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

// The given tags replace the whole stored set; nothing is merged. The caller names the VPCs to
// notify, because this method does not derive them from the instance's NICs, and an empty span
// changes the instance alone.
Result<Instance> MemInstances::set_instance_tags(const Uuid& id, const InstanceTags& tags,
                                                 std::span<const Uuid> vpc_ids) {
  // Validation reads nothing but the argument, so it is passed to change as a step of its own,
  // apart from the body that needs the store's state.
  const auto check = [&]() -> Result<> {
    if (auto valid = validate_instance_tags(tags); !valid) return as_store_error(valid.error());
    return {};
  };
  return frame_.change(writes("set_instance_tags"), check, [&](Inner& inner) -> Result<Instance> {
    // The pointer leads into the stored record, so the assignments below edit the store itself;
    // the return at the end hands out a copy.
    Instance* instance = TRY(stored(inner.compute->instances.in_place(), id));
    instance->tags = tags;
    instance->updated_at = frame_.now();
    // Firewall rules select instances by tag, so the dataplane of each VPC named must hear of it.
    auto& generations = inner.net->port_generations;
    for (const Uuid& vpc_id : vpc_ids) {
      const auto [entry, fresh] = generations.try_emplace(vpc_id, 1);
      // A generation at the uint64_t maximum stays there, since one more step would wrap it to 0,
      // below the values it had before.
      if (entry->second != std::numeric_limits<uint64_t>::max()) ++entry->second;
    }
    return *instance;
  });
}

// A null cn_id leaves the instance without a host node.
Result<Instance> MemInstances::set_instance_host_cn(const Uuid& id,
                                                    const std::optional<Uuid>& cn_id) {
  return frame_.change(writes("set_instance_host_cn"), [&](Inner& inner) -> Result<Instance> {
    Instances& instances = inner.compute->instances;
    const Time now = frame_.now();
    TRY(instances.modify(id, [&](Instance& instance) {
      instance.host_cn_uuid = cn_id;
      instance.updated_at = now;
    }));
    // The dereference is sound because a failed modify has already returned through TRY.
    return *instances.find(id);
  });
}

// Overwrites whatever brand is stored, unlike the backfill below, which gives way to one already
// set.
Result<> MemInstances::set_instance_brand(const Uuid& id, InstanceBrand brand) {
  return frame_.change(writes("set_instance_brand"), [&](Inner& inner) -> Result<> {
    Instance* instance = TRY(stored(inner.compute->instances.in_place(), id));
    instance->brand = brand;
    instance->updated_at = frame_.now();
    return {};
  });
}

Result<bool> MemInstances::backfill_instance_brand(const Uuid& id, InstanceBrand brand,
                                                   const Uuid& cn_id) {
  return frame_.change(writes("backfill_instance_brand"), [&](Inner& inner) -> Result<bool> {
    Instance* instance = TRY(stored(inner.compute->instances.in_place(), id));
    // An instance without a host differs from every cn_id, so it is left alone too. If node A
    // reports a brand after the instance moved to node B, the answer is false and nothing is
    // written.
    if (instance->brand != InstanceBrand::NotApplicable || instance->host_cn_uuid != cn_id)
      return false;
    instance->brand = brand;
    instance->updated_at = frame_.now();
    return true;
  });
}

Result<bool> MemInstances::backfill_instance_traits(const Uuid& id,
                                                    const std::optional<Uuid>& package_id,
                                                    const Traits& traits) {
  return frame_.change(writes("backfill_instance_traits"), [&](Inner& inner) -> Result<bool> {
    Instance* instance = TRY(stored(inner.compute->instances.in_place(), id));
    // Traits already present win, and the package must still be the one the traits were worked out
    // for. Empty traits are accepted with true and leave the instance open to another backfill.
    if (!instance->traits.empty() || instance->billing_id != package_id) return false;
    instance->traits = traits;
    instance->updated_at = frame_.now();
    return true;
  });
}

// Package and traits change in one step, so a later backfill that still carries the former package
// is refused by its billing_id comparison.
Result<Instance> MemInstances::repackage_instance(const Uuid& id, const Uuid& package_id,
                                                  const Traits& traits) {
  return frame_.change(writes("repackage_instance"), [&](Inner& inner) -> Result<Instance> {
    Instance* instance = TRY(stored(inner.compute->instances.in_place(), id));
    instance->billing_id = package_id;
    instance->traits = traits;
    return *instance;
  });
}

}  // namespace corvel::store::mem
