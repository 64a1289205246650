// The VMs that a compute node's agent reports in its status, one object per VM under "vms", and
// whether a VM the control plane does not manage could be adopted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/base/managed_identity.hpp"
#include "corveld-store/net/nics.hpp"

namespace corvel::store {

enum class VmState {
  Running,
  Stopped,
  Provisioning,
  Receiving,
  Sending,
  Configured,
  Incomplete,
  Failed,
  Installed,
  Destroyed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(VmState);

/// One VM as reported, mirroring the per-VM object of a node's last status.
struct VmReport {
  Uuid uuid;
  std::optional<std::string> alias;
  std::optional<std::string> brand;
  std::optional<VmState> state;
  std::optional<std::string> zone_state;
  std::optional<uint64_t> max_physical_memory;
  std::optional<uint64_t> quota;
  std::optional<uint32_t> cpu_cap;
  std::optional<Uuid> owner_uuid;
  std::optional<std::string> last_modified;
  std::map<std::string, std::string> internal_metadata;
  std::vector<VmNicReport> nics;
  CORVEL_DESCRIBED;

  /// The identity stamp that a managed zone carries in its internal metadata, read but not
  /// verified; none when any of it is missing or malformed.
  std::optional<ManagedIdentity> extract_managed_identity() const;
};

/// The reports under a status document's "vms", in the order of their keys; a member that does
/// not read as a report is left out.
std::vector<VmReport> parse_vm_reports(const record::Value& status);

/// Whether a legacy VM could be adopted into the control plane.
struct AdoptableState {
  struct Unevaluated {};
  struct Yes {};
  struct No {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(AdoptableState, Unevaluated, Yes, No);
};

}  // namespace corvel::store
