// The operator's placement settings of one compute node: whether it is out of service or
// draining, the traits that reserve it and the labels that merely select it, overprovisioning
// factors, its fault domain and where that came from, pins, and per-node overrides.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/base/sandbox_node.hpp"
#include "corveld-store/base/traits.hpp"

namespace corvel::store {

struct ClusterIntent;

/// Where a node's fault domain came from: the activation of a cluster-intent revision, or a
/// source this build does not know.
struct CnFaultDomainProvenance {
  struct ClusterIntent {
    uint64_t revision = 0;
    std::string answers_hash;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(CnFaultDomainProvenance, ClusterIntent, Unknown);
};

struct CnPlacement {
  Uuid server_uuid;
  bool reserved = false;
  std::optional<std::string> reserved_reason;
  Traits traits;
  std::map<std::string, std::string> labels;
  /// True once the legacy label keys have moved from `traits` to `labels`; a new row starts true.
  bool labels_split = false;
  std::optional<float> overprovision_cpu;
  std::optional<float> overprovision_ram;
  std::optional<float> overprovision_disk;
  std::optional<std::string> fault_domain;
  std::optional<CnFaultDomainProvenance> fault_domain_provenance;
  std::optional<Uuid> pinned_silo_uuid;
  std::optional<Uuid> pinned_tenant_uuid;
  bool cordoned = false;
  std::optional<std::string> cordoned_reason;
  std::optional<std::string> note;
  std::optional<bool> reservoir_enabled;
  std::optional<float> reservoir_percent;
  CnSandboxOverride sandbox;
  Time updated_at;
  std::string updated_by;
  CORVEL_DESCRIBED;

  /// A row that the control plane makes for a node that had none.
  static CnPlacement fresh(const Uuid& server_uuid, Time updated_at, std::string updated_by);

  /// Moves each of these keys that is a boolean or text trait to `labels` (an existing label
  /// keeps its value), marks the row split, and gives the moved keys with their label values.
  std::vector<std::pair<std::string, std::string>> split_labels(std::span<const std::string> keys);

  /// The fault domain that an activated cluster-intent revision assigns, with its provenance.
  void apply_cluster_intent_fault_domain(std::string failure_domain, const ClusterIntent& intent);
};

/// The pins of a row to be stored: with both a tenant and a silo pin, the tenant must live in
/// that silo. `tenant_silo` is the pinned tenant's silo, none when no such tenant is stored.
Result<> check_placement_pins(const CnPlacement& placement, const std::optional<Uuid>& tenant_silo);

/// A node's RAM overcommit override: none, or finite and at least 1.
Result<> validate_cn_ram_overcommit(std::optional<float> ratio);

}  // namespace corvel::store
