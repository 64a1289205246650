// A VM or zone that a registered compute node reports but the control plane does not manage, as
// the status classifier records it. Only fleet operators see these; adoption is not offered yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/error.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/vm_report.hpp"
#include "corveld-store/net/nics.hpp"

namespace corvel::store {

struct LegacyVm {
  Uuid vesprix_uuid;
  Uuid host_cn_uuid;
  std::optional<Uuid> legacy_owner_uuid;
  std::optional<std::string> alias;
  std::optional<std::string> brand;
  std::optional<VmState> state;
  std::optional<std::string> zone_state;
  std::optional<uint64_t> memory_bytes;
  std::optional<uint64_t> quota_bytes;
  std::optional<uint32_t> cpu_cap;
  std::optional<std::string> last_modified;
  std::vector<LegacyNic> nics;
  AdoptableState adoptable = AdoptableState::Unevaluated{};
  Time first_seen_at;
  Time last_seen_at;
  CORVEL_DESCRIBED;
};

/// A zone whose uuid is a managed instance's is never recorded as a legacy VM.
Error legacy_vm_is_instance(const Uuid& vesprix_uuid);

}  // namespace corvel::store
