// What an operator is shown of an object-storage deployment: the record without its secrets, its
// topology change as counts and checkpoints, and a status row per declared placement. The rows
// hold no credential and no raw error text; the serving side fills them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/infra/fdb_fault_domain.hpp"
#include "corveld-store/infra/zone_state.hpp"
#include "corveld-store/storage/apply_disposition.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {

// The wire text of each value stands in the table of the source file, so a new value in any of
// these enums needs an entry there too.
enum class DorvadNodeRole { Current, Replacement, Unknown };
CORVEL_DESCRIBED_ENUM(DorvadNodeRole);

enum class DorvadNodeDesiredState { Serving, Retiring, Unknown };
CORVEL_DESCRIBED_ENUM(DorvadNodeDesiredState);

enum class DorvadNodeProvisionState {
  NotSubmitted,
  Pending,
  InProgress,
  Completed,
  Failed,
  Missing,
  Unknown
};
CORVEL_DESCRIBED_ENUM(DorvadNodeProvisionState);

// NotChecked and Unavailable are kept apart from Missing: having no answer about a member is not
// the same as an answer that lacks it.
enum class DorvadNodeMembershipState {
  NotChecked,
  Present,
  Missing,
  Mismatched,
  Unavailable,
  Unknown
};
CORVEL_DESCRIBED_ENUM(DorvadNodeMembershipState);

// Some names recur across these enums, such as Missing in three of them and Failed in two. They
// are separate types with separate meanings, so a value makes sense only together with the field
// it came from.
enum class DorvadNodeObservedHealth {
  Planned,
  Provisioning,
  Healthy,
  Degraded,
  Unreachable,
  Failed,
  Retiring,
  Destroyed,
  Missing,
  Stale,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(DorvadNodeObservedHealth);

/// One declared placement's status, in five independent dimensions.
struct DorvadNodeStatus {
  uint32_t node_id = 0;
  std::string rack;
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  Ipv4Addr peer_ip;
  // The defaults from here to observed_health describe a placement nobody has looked at yet: not
  // submitted, not checked and planned. A row that is only partly filled therefore never claims a
  // healthy member.
  DorvadNodeRole role = DorvadNodeRole::Current;
  DorvadNodeDesiredState desired_state = DorvadNodeDesiredState::Serving;
  std::optional<Uuid> infra_zone_id;
  std::optional<InfraZoneState> infra_zone_state;
  std::optional<Uuid> provision_job_id;
  DorvadNodeProvisionState provision_state = DorvadNodeProvisionState::NotSubmitted;
  DorvadNodeMembershipState membership_state = DorvadNodeMembershipState::NotChecked;
  DorvadNodeObservedHealth observed_health = DorvadNodeObservedHealth::Planned;
  // Absent as long as no observation has been recorded, which tells a default health from an
  // observed one.
  std::optional<Time> observed_at;
  CORVEL_DESCRIBED;
};

// The order of the members is part of the contract with from, which fills them by position. Insert
// a member here and the list there must change at the same place.
struct DorvadScaleDownCapacityView {
  Time observed_at;
  uint32_t observer_node_id = 0;
  uint64_t membership_version = 0;
  uint32_t replication_factor = 0;
  uint64_t retiring_live_bytes = 0;
  uint64_t survivor_total_bytes = 0;
  uint64_t survivor_free_bytes = 0;
  uint64_t survivor_reserved_bytes = 0;
  uint64_t survivor_usable_bytes = 0;
  uint64_t required_bytes = 0;
  CORVEL_DESCRIBED;

  static DorvadScaleDownCapacityView from(const DorvadScaleDownCapacityCheck& check);
};

// Also filled by position. The counters start at zero, which reads the same as a clean result, so
// the view above holds this struct as an optional and leaves it absent when there is no proof.
struct DorvadScaleDownProofView {
  Uuid audit_id;
  uint32_t observer_node_id = 0;
  uint32_t node_id = 0;
  uint64_t membership_version = 0;
  uint32_t replication_factor = 0;
  Time started_at;
  Time completed_at;
  uint64_t current_objects_scanned = 0;
  uint64_t history_versions_scanned = 0;
  uint64_t replicated_objects_pending = 0;
  uint64_t ec_shard_references = 0;
  uint64_t underreplicated = 0;
  uint64_t scan_failures = 0;
  uint64_t transient_failures = 0;
  uint64_t lost_objects = 0;
  CORVEL_DESCRIBED;

  static DorvadScaleDownProofView from(const DorvadScaleDownProofCheckpoint& proof);
};

struct DorvadScaleDownView {
  uint32_t retiring_node_id = 0;
  // Absent until the stored progress has a capacity check; the same goes for the proof below.
  std::optional<DorvadScaleDownCapacityView> capacity;
  std::vector<uint32_t> drain_observers;
  std::optional<DorvadScaleDownProofView> proof;
  bool writes_fenced = false;
  bool one_way = false;  ///< The irreversible boundary is crossed.
  std::vector<uint32_t> membership_removed_observers;
  std::optional<Time> reduced_cluster_healthy_at;
  std::optional<Uuid> teardown_job_id;
  std::optional<Time> zone_destroyed_at;
  CORVEL_DESCRIBED;

  static DorvadScaleDownView from(const DorvadScaleDownProgress& progress);
};

struct DorvadReconfigurationView {
  Uuid operation_id;
  // The initial kind and phase are placeholders for a default-constructed view; from overwrites
  // both.
  DorvadReconfigurationKind kind = DorvadReconfigurationKind::ScaleUp;
  DorvadReconfigurationPhase phase = DorvadReconfigurationPhase::AddingMembers;
  std::string source_plan_hash;
  std::string target_plan_hash;
  uint32_t source_replication = 0;
  uint32_t target_replication = 0;
  // Sizes of the member lists in the two plans. The lists themselves are not part of the view.
  uint64_t source_member_count = 0;
  uint64_t target_member_count = 0;
  std::vector<DorvadReconfigurationNodeProgress> nodes;
  std::optional<DorvadScaleDownView> scale_down;
  Time started_at;
  Time updated_at;
  CORVEL_DESCRIBED;

  static DorvadReconfigurationView from(const DorvadReconfigurationProgress& progress);
};

/// The record less its secrets.
struct DorvadDeploymentView {
  Uuid id;
  uint32_t plan_version = 0;
  std::string name;
  std::string plan_hash;
  uint32_t replication = 0;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  std::string s3_endpoint;
  bool allow_insecure_s3_endpoint = false;
  std::string region;
  bool require_fdb_ha = false;
  std::optional<FdbFaultDomainHaEvidence> fdb_ha_evidence;
  DorvadDeploymentNetwork control_network;
  std::optional<DorvadDeploymentNetwork> storage_network;
  // The placements as declared. The rows in node_statuses may include the temporary replacement
  // member, so the two lists need not be equally long and should be paired by node ID, not by
  // position.
  std::vector<DorvadNodePlacement> nodes;
  std::vector<DorvadNodeStatus> node_statuses;
  std::optional<Uuid> storage_cluster_id;
  DorvadDeploymentState state = DorvadDeploymentState::Planned;
  std::optional<Time> state_changed_at;
  std::optional<std::string> state_reason;
  std::optional<DorvadReplacementProgress> replacement;
  std::optional<DorvadUpdateProgress> update;
  // Holds the reduced view and not the stored progress, unlike replacement and update, which are
  // shown in their stored form.
  std::optional<DorvadReconfigurationView> reconfiguration;
  std::optional<DorvadApplyDisposition> apply_disposition;  ///< Only on a create or apply.
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;

  /// Empty statuses, no evidence and no disposition: the serving side adds those.
  static DorvadDeploymentView from(DorvadDeployment deployment);
};

}  // namespace corvel::store
