// A topology change of an object-storage deployment: its full intent pinned in the record with
// durable, secret-free checkpoints, so that a controller can add members one at a time or retire
// one, survive restarts, stop, resume and commit. Here are the pinned records, the comparison of
// a requested plan with the record, and the checks of a target. The transitions that move a
// pinned change are `DorvadDeployment`'s.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/storage/dorvad_placement.hpp"

namespace corvel::store {

struct DorvadDeployment;

enum class DorvadReconfigurationKind { ScaleUp, ScaleDown, Unknown };
CORVEL_DESCRIBED_ENUM(DorvadReconfigurationKind);

/// The first nine belong to a scale-down, the next two to a scale-up.
enum class DorvadReconfigurationPhase {
  Preflight,
  LoweringReplication,
  Draining,
  Evacuating,
  Fencing,
  RemovingMembership,
  VerifyingReducedCluster,
  RetiringZone,
  Committing,
  AddingMembers,
  RaisingReplication,
  Failed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(DorvadReconfigurationPhase);

enum class DorvadReconfigurationNodePhase {
  Pending,
  Provisioning,
  Admitting,
  Converged,
  Failed,
  Unknown
};
CORVEL_DESCRIBED_ENUM(DorvadReconfigurationNodePhase);

/// "LoweringReplication", "Admitting": the names that messages show.
std::string display_name(DorvadReconfigurationPhase phase);
std::string display_name(DorvadReconfigurationNodePhase phase);

/// 0 to 8 for the phases of a scale-down, none for the others.
std::optional<uint32_t> scale_down_phase_rank(DorvadReconfigurationPhase phase);

/// The checkpoint of one member that a scale-up adds.
struct DorvadReconfigurationNodeProgress {
  uint32_t node_id = 0;
  DorvadReconfigurationNodePhase phase = DorvadReconfigurationNodePhase::Pending;
  std::optional<Uuid> infra_zone_id;  ///< Set together with the job, cleared together.
  std::optional<Uuid> provision_job_id;
  std::optional<std::string> failure;  ///< Scrubbed of the deployment's secrets.
  Time updated_at;
  CORVEL_DESCRIBED;
};

/// Aggregate capacity facts accepted at a scale-down's preflight.
struct DorvadScaleDownCapacityCheck {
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
};

/// The counts of one accepted evacuation proof.
struct DorvadScaleDownProofCheckpoint {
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
};

/// The retirement checkpoints of a scale-down, set one at a time and in order.
struct DorvadScaleDownProgress {
  uint32_t retiring_node_id = 0;
  std::optional<DorvadScaleDownCapacityCheck> capacity;
  std::vector<uint32_t> drain_observers;
  std::optional<DorvadScaleDownProofCheckpoint> proof;
  bool writes_fenced = false;
  std::optional<Time> irreversible_at;  ///< The point of no return.
  std::vector<uint32_t> membership_removed_observers;
  std::optional<Time> reduced_cluster_healthy_at;
  std::optional<Uuid> teardown_job_id;
  std::optional<Time> zone_destroyed_at;
  CORVEL_DESCRIBED;
};

/// One checkpoint report of a scale-down.
struct DorvadScaleDownUpdate {
  struct CapacityAccepted {
    DorvadScaleDownCapacityCheck check;
    CORVEL_DESCRIBED;
  };
  struct ReplicationConverged {};
  struct DrainConverged {
    std::vector<uint32_t> observers;
    CORVEL_DESCRIBED;
  };
  struct EvacuationProven {
    DorvadScaleDownProofCheckpoint proof;
    CORVEL_DESCRIBED;
  };
  struct WriteFenced {};
  struct IrreversibleBoundaryCrossed {};
  struct MembershipRemoved {
    std::vector<uint32_t> observers;
    CORVEL_DESCRIBED;
  };
  struct ReducedClusterHealthy {};
  struct ZoneRetirementSubmitted {
    Uuid job_id;
    CORVEL_DESCRIBED;
  };
  struct ZoneDestroyed {};
  CORVEL_ONE_OF(DorvadScaleDownUpdate, CapacityAccepted, ReplicationConverged, DrainConverged,
                EvacuationProven, WriteFenced, IrreversibleBoundaryCrossed, MembershipRemoved,
                ReducedClusterHealthy, ZoneRetirementSubmitted, ZoneDestroyed);
};

/// The pinned intent of one topology change and its restart checkpoints.
struct DorvadReconfigurationProgress {
  DorvadReconfigurationKind kind = DorvadReconfigurationKind::ScaleUp;
  Uuid operation_id;  ///< The one operation that may drive the change; never nil.
  DorvadReconfigurationPhase phase = DorvadReconfigurationPhase::AddingMembers;
  std::string source_plan_hash;
  std::string target_plan_hash;  ///< Becomes the record's plan hash at commit.
  DorvadTopologySnapshot source;
  DorvadTopologySnapshot target;
  std::vector<DorvadReconfigurationNodeProgress> nodes;  ///< A scale-up's additions, by id.
  std::optional<DorvadScaleDownProgress> scale_down;
  Time started_at;  ///< Of the current attempt.
  Time updated_at;
  CORVEL_DESCRIBED;

  static Result<DorvadReconfigurationProgress> plan_scale_up(const DorvadDeployment& deployment,
                                                             const Uuid& operation_id,
                                                             std::string target_plan_hash,
                                                             DorvadTopologySnapshot target,
                                                             Time now);
  static Result<DorvadReconfigurationProgress> plan_scale_down(const DorvadDeployment& deployment,
                                                               const Uuid& operation_id,
                                                               std::string target_plan_hash,
                                                               DorvadTopologySnapshot target,
                                                               Time now);

  /// Whether this progress may be pinned on `deployment`.
  Result<> validate_against(const DorvadDeployment& deployment) const;
};

/// A requested plan set against the record, by node id.
struct DorvadTopologyDiff {
  std::vector<DorvadNodePlacement> added;    ///< Requested, not in the record; by id.
  std::vector<DorvadNodePlacement> removed;  ///< In the record, not requested; by id.
  std::vector<uint32_t> changed_node_ids;    ///< On both sides, declared differently.
  uint32_t source_replication = 0;
  uint32_t target_replication = 0;

  /// `requested` against `current`, both by node id.
  static DorvadTopologyDiff between(const DorvadTopologySnapshot& current, uint32_t replication,
                                    std::span<const DorvadNodePlacement> requested);

  Result<> validate_scale_up() const;
  /// The one removed member.
  Result<const DorvadNodePlacement*> validate_scale_down() const;
};

/// The placements a scale-up target adds, by id.
Result<std::vector<DorvadNodePlacement>> validate_scale_up_target(
    const DorvadDeployment& deployment, const DorvadTopologySnapshot& target);

/// The member a scale-down target drops, as the deployment holds it.
Result<DorvadNodePlacement> validate_scale_down_target(const DorvadDeployment& deployment,
                                                       const DorvadTopologySnapshot& target);

/// The observers sorted and each once, when they are exactly the survivors.
Result<std::vector<uint32_t>> validate_scale_down_observers(std::vector<uint32_t> observers,
                                                            std::span<const uint32_t> survivors);

}  // namespace corvel::store
