// The instance family of the in-memory store, in `ComputeArea`: so far the legacy VMs that nodes
// report (legacy_vms.cpp) and the affinity rows of instances (affinities.cpp).
#pragma once

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemInstances final : public InstanceStore {
 public:
  explicit MemInstances(Frame& frame) : frame_(frame) {}

  Result<> upsert_legacy_vm(LegacyVm vm) override;
  Result<std::optional<LegacyVm>> get_legacy_vm(const Uuid& vesprix_uuid) override;
  Result<std::vector<LegacyVm>> list_legacy_vms() override;
  Result<std::vector<LegacyVm>> list_legacy_vms_for_cn(const Uuid& cn_id) override;
  Result<> delete_legacy_vm(const Uuid& vesprix_uuid) override;

  Result<std::optional<InstanceAffinity>> get_instance_affinity(const Uuid& instance_id) override;
  Result<> put_instance_affinity(InstanceAffinity affinity) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
