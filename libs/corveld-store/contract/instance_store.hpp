// The workloads on the compute nodes: the legacy VMs that nodes report beside the managed
// instances, and the placement rules of each instance.
#pragma once

#include <optional>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/affinity.hpp"
#include "corveld-store/compute/legacy_vm.hpp"

namespace corvel::store {

class InstanceStore {
 public:
  virtual ~InstanceStore();

  // Legacy VMs: zones a node hosts that the control plane does not manage, by their uuid on the
  // host, for operators only.

  /// Stores the record whole, replacing what its uuid held; refused for the id of a managed
  /// instance.
  virtual Result<> upsert_legacy_vm(LegacyVm vm) = 0;
  virtual Result<std::optional<LegacyVm>> get_legacy_vm(const Uuid& vesprix_uuid) = 0;
  /// Every record, by uuid.
  virtual Result<std::vector<LegacyVm>> list_legacy_vms() = 0;
  /// The records of the zones one node hosts, by uuid.
  virtual Result<std::vector<LegacyVm>> list_legacy_vms_for_cn(const Uuid& cn_id) = 0;
  /// Removes the record, if there is one.
  virtual Result<> delete_legacy_vm(const Uuid& vesprix_uuid) = 0;

  // Affinity rules, one row an instance (an empty list of rules rather than none).

  virtual Result<std::optional<InstanceAffinity>> get_instance_affinity(
      const Uuid& instance_id) = 0;
  /// Stores the row whole under its instance; neither instance nor tenant need exist.
  virtual Result<> put_instance_affinity(InstanceAffinity affinity) = 0;
};

}  // namespace corvel::store
