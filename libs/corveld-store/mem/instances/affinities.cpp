// Affinity rows: one an instance, replaced whole by their writer.
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

Result<std::optional<InstanceAffinity>> MemInstances::get_instance_affinity(
    const Uuid& instance_id) {
  return frame_.look(reads("get_instance_affinity"),
                     [&](const Inner& inner) -> Result<std::optional<InstanceAffinity>> {
                       // The row is returned by value, so the caller keeps no reference into the
                       // state after the look ends.
                       return copy_if_stored(inner.compute->instance_affinities, instance_id);
                     });
}

Result<> MemInstances::put_instance_affinity(InstanceAffinity affinity) {
  return frame_.change(writes("put_instance_affinity"), [&](Inner& inner) -> Result<> {
    // Copied out first: arguments are evaluated in no fixed order, so reading the id inside the
    // call could read it from an affinity already moved away.
    const Uuid id = affinity.instance_id;
    return inner.compute->instance_affinities.put(id, std::move(affinity));
  });
}

}  // namespace corvel::store::mem
