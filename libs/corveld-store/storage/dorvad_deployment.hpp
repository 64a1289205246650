// The durable record of one object-storage cluster and every transition it passes through. Each
// transition is a pure function of the record, its arguments and the time it is handed: it checks
// everything in a fixed order before its first write, so that a refusal, the store's conflict
// with one plain message, leaves the record byte for byte as it was. A checkpoint that is
// already recorded is accepted again and changes nothing.
//
// At most one of `replacement`, `update` and `reconfiguration` drives a deployment at a time, and
// `state` names it. Node ids are unique, non-zero and increasing in list order. The secrets never
// show in a view, a debug form or a message.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/infra/zone_state.hpp"
#include "corveld-store/storage/dorvad_placement.hpp"
#include "corveld-store/storage/dorvad_reconfiguration.hpp"
#include "corveld-store/storage/dorvad_update.hpp"

namespace corvel::store {

inline constexpr size_t DORVAD_MOST_REASON_BYTES = 512;

struct DorvadDeployment {
  Uuid id;
  uint32_t plan_version = 2;
  std::string name;
  std::string plan_hash;  ///< Of the plan last applied; the compare-and-set token of day 2.
  uint32_t replication = 0;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  std::string s3_endpoint;
  bool allow_insecure_s3_endpoint = false;
  std::string region;
  bool require_fdb_ha = false;  ///< Goes only from false to true.
  DorvadDeploymentNetwork control_network;
  std::optional<DorvadDeploymentNetwork> storage_network;
  std::vector<DorvadNodePlacement> nodes;
  DorvadDeploymentSecrets secrets;
  std::optional<Uuid> storage_cluster_id;
  DorvadDeploymentState state = DorvadDeploymentState::Planned;
  std::optional<Time> state_changed_at;
  std::optional<std::string> state_reason;
  std::optional<DorvadReplacementProgress> replacement;
  std::optional<DorvadUpdateProgress> update;
  std::optional<DorvadReconfigurationProgress> reconfiguration;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;

  /// A `planned` record of an admitted request; `allow_below_policy` is not kept.
  static DorvadDeployment create(const Uuid& id, NewDorvadDeployment request,
                                 DorvadDeploymentSecrets secrets, std::string plan_hash, Time now);

  /// The largest node id plus one, 1 without nodes.
  Result<uint32_t> next_node_id() const;
  DorvadTopologySnapshot topology_snapshot() const;
  bool dual_network() const { return storage_network.has_value(); }
  const DorvadNodePlacement* node(uint32_t node_id) const;

  // Re-applied plans (read only).
  Result<DorvadTopologyDiff> diff_requested_topology(const NewDorvadDeployment& requested) const;
  Result<> validate_fdb_ha_policy_upgrade(const NewDorvadDeployment& requested) const;
  Result<> validate_s3_endpoint_transition(const NewDorvadDeployment& requested) const;

  Result<> apply_fdb_ha_policy_upgrade(std::string_view expected_plan_hash,
                                       std::string target_plan_hash, Time now);

  // The lifecycle of a topology change.
  Result<> begin_reconfiguration(std::string_view expected_plan_hash,
                                 DorvadReconfigurationProgress progress, Time now);
  Result<> fail_reconfiguration(const Uuid& operation_id, std::optional<uint32_t> failed_node,
                                std::string reason, Time now);
  Result<> resume_reconfiguration(std::string_view target_plan_hash, const Uuid& operation_id,
                                  const std::set<Uuid>& destroyed_zone_ids, Time now);
  Result<> commit_reconfiguration(const Uuid& operation_id, Time now);

  // The members a scale-up adds, one at a time, and its replication step.
  Result<> begin_reconfiguration_node(const Uuid& operation_id, uint32_t node_id,
                                      const Uuid& infra_zone_id, const Uuid& provision_job_id,
                                      Time now);
  Result<> mark_reconfiguration_node_admitting(const Uuid& operation_id, uint32_t node_id,
                                               Time now);
  Result<> complete_reconfiguration_node(const Uuid& operation_id, uint32_t node_id, Time now);
  Result<> complete_reconfiguration_replication(const Uuid& operation_id, uint32_t replication,
                                                Time now);

  /// One retirement checkpoint, in its place in the sequence.
  Result<> advance_scale_down(const Uuid& operation_id, DorvadScaleDownUpdate update, Time now);

  // The deployment's own state and members, outside any workflow.
  /// Along the lifecycle table; staying in a state re-stamps it, a move to or from `unknown` is
  /// refused.
  Result<> transition_state(DorvadDeploymentState to, std::optional<std::string> reason, Time now);
  /// Grows an active deployment by one distinct member and puts it back into `provisioning`.
  Result<> append_node(DorvadNodePlacement member, Time now);
  /// An undeclared node id changes nothing; the last member stays.
  Result<> remove_node(uint32_t node_id, Time now);
  /// The zone and provision job of a member being brought up.
  Result<> record_node_zone(uint32_t node_id, const Uuid& infra_zone_id,
                            const Uuid& provision_job_id, Time now);
  /// Only rises, up to the member count.
  Result<> update_replication(uint32_t replication, Time now);
  /// The checks of an S3 endpoint change that the deployment alone decides, in their order:
  /// the plan hash, then the state; gives the registered storage cluster's id.
  Result<Uuid> check_s3_endpoint_change(std::string_view expected_plan_hash) const;
  void set_s3_endpoint(std::string endpoint, bool allow_insecure, std::string new_plan_hash,
                       Time now);
  /// A member still provisioning backed out, by its zone or its planned zone id.
  Result<> unwind_growth(uint32_t node_id, const Uuid& infra_zone_id, Time now);
  /// The zone a member's placement is planned to get before it has one: version 5 under the
  /// deployment's id, named by the node id's four bytes, most significant first.
  Uuid planned_infra_zone_id(uint32_t node_id) const;

  // The add-before-remove replacement of one member.
  Result<> begin_replacement(DorvadReplacementProgress progress, Time now);
  Result<> record_replacement_progress(const Uuid& infra_zone_id, const Uuid& provision_job_id,
                                       bool converged, Time now);
  Result<> complete_replacement(Time now);
  Result<> abort_replacement(Time now);

  // The rolling image update, one member at a time in ascending node id.
  Result<> begin_update(DorvadUpdateCandidate candidate, Time now);
  Result<> record_update_preflight(uint32_t node_id, const Uuid& inspect_job_id,
                                   DorvadZoneInspection inspection, Time now);
  Result<> begin_update_node(uint32_t node_id, const Uuid& reprovision_job_id, Time now);
  Result<> complete_update_node(uint32_t node_id, const DorvadZoneReprovisionResult& result,
                                Time now);
  /// The checks of completing the update, the placements walked in their order: each must name
  /// an infra zone that `zone_stored` finds. The zones are given back, so that the store changes
  /// none of them before every placement has passed.
  Result<std::vector<Uuid>> check_complete_update(
      const std::function<bool(const Uuid&)>& zone_stored) const;
  /// After `check_complete_update` passed.
  void complete_update(Time now);
  Result<> fail_update(std::string reason, Time now);

  /// Re-arms a failed first deployment with one new zone per member; `zone_state` gives the
  /// state of a stored zone (none when it is missing) and `alias_holder` the zone that holds an
  /// alias.
  Result<> prepare_retry(
      const std::vector<std::pair<uint32_t, Uuid>>& identities,
      const std::function<std::optional<InfraZoneState>(const Uuid&)>& zone_state,
      const std::function<std::optional<Uuid>(std::string_view)>& alias_holder, Time now);

  /// A failed scale-up whose members all converged, pinned again with a higher replication.
  Result<> retarget_failed_reconfiguration_replication(std::string_view failed_target_plan_hash,
                                                       std::string corrected_plan_hash,
                                                       DorvadTopologySnapshot corrected_target,
                                                       const Uuid& operation_id, Time now);
};

/// The refusal of a name another deployment holds: "dorvad deployment name already in use: {}".
Error dorvad_name_in_use(const DorvadDeployment& deployment);

}  // namespace corvel::store
