// Legacy VMs: stored whole under their uuid on the host, filed under the node that hosts them,
// and never under the id of a managed instance.
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

// Callers get the store by its interface alone. The frame is borrowed, so it has to live longer
// than the returned store.
std::unique_ptr<InstanceStore> make_instance_store(Frame& frame) {
  return std::make_unique<MemInstances>(frame);
}

Result<> MemInstances::upsert_legacy_vm(LegacyVm vm) {
  return frame_.change(writes("upsert_legacy_vm"), [&](Inner& inner) -> Result<> {
    ComputeArea& compute = *inner.compute;
    // The check stands in the same change as the put, and before it, so a refused uuid leaves the
    // legacy table untouched.
    if (compute.instances.contains(vm.vesprix_uuid)) return legacy_vm_is_instance(vm.vesprix_uuid);
    // A zone that moved leaves its old node's set with the replaced record.
    const Uuid id = vm.vesprix_uuid;
    // The key is a copy made before the move; taking it from vm in this call would tie it to a
    // record that is being moved away.
    return compute.legacy_vms.put(id, std::move(vm));
  });
}

Result<std::optional<LegacyVm>> MemInstances::get_legacy_vm(const Uuid& vesprix_uuid) {
  return frame_.look(reads("get_legacy_vm"),
                     [&](const Inner& inner) -> Result<std::optional<LegacyVm>> {
                       // An absent record is an ordinary answer here, an empty optional, since
                       // nodes may ask about uuids never filed.
                       return copy_if_stored(inner.compute->legacy_vms, vesprix_uuid);
                     });
}

Result<std::vector<LegacyVm>> MemInstances::list_legacy_vms() {
  return frame_.look(reads("list_legacy_vms"),
                     [](const Inner& inner) -> Result<std::vector<LegacyVm>> {
                       std::vector<LegacyVm> vms;
                       // The records are copied in the table's own iteration order; no sorting is
                       // added.
                       for (const auto& [id, vm] : inner.compute->legacy_vms) vms.push_back(vm);
                       return vms;
                     });
}

Result<std::vector<LegacyVm>> MemInstances::list_legacy_vms_for_cn(const Uuid& cn_id) {
  return frame_.look(reads("list_legacy_vms_for_cn"),
                     [&](const Inner& inner) -> Result<std::vector<LegacyVm>> {
                       const LegacyVms& legacy = inner.compute->legacy_vms;
                       std::vector<LegacyVm> vms;
                       // The index yields ids, not records, so each one is looked up in the table,
                       // and an id without a record is passed over instead of dereferenced.
                       for (const Uuid& id : legacy.legacy_vms_by_cn.ids(cn_id)) {
                         if (const LegacyVm* vm = legacy.find(id)) vms.push_back(*vm);
                       }
                       return vms;
                     });
}

Result<> MemInstances::delete_legacy_vm(const Uuid& vesprix_uuid) {
  return frame_.change(writes("delete_legacy_vm"), [&](Inner& inner) -> Result<> {
    // The result of erase is not examined, which is why deleting an unknown uuid also succeeds.
    inner.compute->legacy_vms.erase(vesprix_uuid);
    return {};
  });
}

}  // namespace corvel::store::mem
