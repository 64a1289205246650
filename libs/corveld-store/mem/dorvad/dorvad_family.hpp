// The object-storage deployments as the in-memory store keeps them, in `StorageArea`. Every
// day-2 step finds the record and applies its transition in place; the bodies are split by
// subject: deployments.cpp holds the records, their state, members and settings, workflows.cpp
// the replacement, the rolling update and the retry, topology.cpp the growth and topology
// changes.
#pragma once

#include "corveld-store/contract/dorvad_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Keeps no records of its own: each call reaches the shared state through `frame_`, reads with
// `look` and writes with `change`. The methods that alter a single record go through `step`, so
// they share its lookup and its NotFound.
class MemDorvad final : public DorvadStore {
 public:
  // Stores the reference only. The frame has to outlive this object.
  explicit MemDorvad(Frame& frame) : frame_(frame) {}

  // The new deployment starts in the planned state, with `state_changed_at` equal to its creation
  // time. `plan_hash` is what later calls must quote as their expected hash.
  Result<DorvadDeployment> create_dorvad_deployment(NewDorvadDeployment request,
                                                    DorvadDeploymentSecrets secrets,
                                                    std::string plan_hash) override;
  // An unknown id is NotFound here, while the lookup by name below answers an empty optional.
  Result<DorvadDeployment> get_dorvad_deployment(const Uuid& id) override;
  Result<std::optional<DorvadDeployment>> get_dorvad_deployment_by_name(
      std::string_view name) override;
  Result<std::vector<DorvadDeployment>> list_dorvad_deployments() override;
  // `after` is exclusive and empty for the first page. A `limit` of zero still returns one
  // deployment, so a caller paging with it makes progress.
  Result<Page<DorvadDeployment>> list_dorvad_deployments_page(std::optional<Uuid> after,
                                                              uint64_t limit) override;
  // Works in any state and also for an id that is already gone, so a caller may repeat it.
  Result<> delete_dorvad_deployment(const Uuid& id) override;
  // Moves follow a fixed table: planned to active is refused, planned to destroyed is allowed.
  // Naming the present state again is accepted and stamps it anew.
  Result<DorvadDeployment> update_dorvad_deployment_state(const Uuid& id,
                                                          DorvadDeploymentState state,
                                                          std::optional<std::string> reason,
                                                          Time now) override;
  // The member must differ from the present ones in CN, rack, control IP and peer IP; one shared
  // rack is enough for a conflict. Success puts the deployment back into provisioning.
  Result<DorvadDeployment> append_dorvad_deployment_node(const Uuid& id, DorvadNodePlacement member,
                                                         Time now) override;
  // At least one member always remains: from two nodes the first removal succeeds and the second
  // is a conflict.
  Result<DorvadDeployment> remove_dorvad_deployment_node(const Uuid& id, uint32_t node_id,
                                                         Time now) override;
  // Fills in the zone and the provisioning job of a member that is already declared. It does not
  // add one.
  Result<DorvadDeployment> update_dorvad_deployment_node(const Uuid& id, uint32_t node_id,
                                                         const Uuid& infra_zone_id,
                                                         const Uuid& provision_job_id,
                                                         Time now) override;
  Result<DorvadDeployment> set_dorvad_deployment_cluster(const Uuid& id,
                                                         const Uuid& storage_cluster_id,
                                                         Time now) override;
  // `expected_plan_hash` guards against a concurrent change: after a success the record carries
  // `new_plan_hash`, so a second call quoting the old hash is a conflict. The deployment must be
  // active with no replacement in progress.
  Result<DorvadDeployment> update_dorvad_deployment_s3_endpoint(
      const Uuid& id, std::string_view expected_plan_hash, std::string s3_endpoint,
      bool allow_insecure_s3_endpoint, std::string new_plan_hash, Time now) override;
  Result<DorvadDeployment> update_dorvad_deployment_replication(const Uuid& id,
                                                                uint32_t replication,
                                                                Time now) override;
  // `target_plan_hash` must differ from the present one and must not be blank; two spaces count as
  // empty. `audit` is filed only when the upgrade succeeds.
  Result<DorvadDeployment> upgrade_dorvad_deployment_fdb_ha_policy(
      const Uuid& id, std::string_view expected_plan_hash, std::string target_plan_hash, Time now,
      AuditOutboxEntry audit) override;
  Result<DorvadDeployment> begin_dorvad_replacement(const Uuid& id,
                                                    DorvadReplacementProgress progress,
                                                    Time now) override;
  Result<DorvadDeployment> update_dorvad_replacement_progress(
      const Uuid& id, const Uuid& replacement_infra_zone_id,
      const Uuid& replacement_provision_job_id, bool replacement_converged, Time now) override;
  // Needs a replacement begun earlier with `begin_dorvad_replacement`; otherwise it is a conflict.
  Result<DorvadDeployment> complete_dorvad_replacement(const Uuid& id, Time now) override;
  Result<DorvadDeployment> abort_dorvad_replacement(const Uuid& id, Time now) override;
  // The candidate is checked before the record is looked up, so a nil image UUID is a conflict
  // even for an unknown id. The image already in use is refused as well.
  Result<DorvadDeployment> begin_dorvad_update(const Uuid& id, DorvadUpdateCandidate candidate,
                                               Time now) override;
  Result<DorvadDeployment> record_dorvad_update_preflight(const Uuid& id, uint32_t node_id,
                                                          const Uuid& inspect_job_id,
                                                          DorvadZoneInspection inspection,
                                                          Time now) override;
  // Refused unless an update is running, so `begin_dorvad_update` has to come first.
  Result<DorvadDeployment> begin_dorvad_update_node(const Uuid& id, uint32_t node_id,
                                                    const Uuid& reprovision_job_id,
                                                    Time now) override;
  Result<DorvadDeployment> complete_dorvad_update_node(const Uuid& id, uint32_t node_id,
                                                       DorvadZoneReprovisionResult result,
                                                       Time now) override;
  Result<DorvadDeployment> complete_dorvad_update(const Uuid& id, Time now) override;
  Result<DorvadDeployment> fail_dorvad_update(const Uuid& id, std::string reason,
                                              Time now) override;
  // Only a failed deployment can be retried. An active one is refused with a message that names
  // its state.
  Result<DorvadDeployment> prepare_dorvad_deployment_retry(
      const Uuid& id, std::vector<std::pair<uint32_t, Uuid>> identities, Time now) override;
  // `infra_zone_id` must be the zone id planned for that node. Any other id succeeds without
  // changing anything, so a late call cannot remove a member by its number alone. A real unwind
  // returns the deployment to active.
  Result<DorvadDeployment> unwind_dorvad_growth(const Uuid& id, uint32_t node_id,
                                                const Uuid& infra_zone_id, Time now) override;
  // Starts a topology change. The steps below that take an `operation_id` say by it which change
  // they belong to.
  Result<DorvadDeployment> begin_dorvad_reconfiguration(const Uuid& id,
                                                        std::string_view expected_plan_hash,
                                                        DorvadReconfigurationProgress progress,
                                                        Time now) override;
  Result<DorvadDeployment> begin_dorvad_reconfiguration_node(
      const Uuid& id, const Uuid& operation_id, uint32_t node_id, const Uuid& infra_zone_id,
      const Uuid& provision_job_id, Time now) override;
  Result<DorvadDeployment> mark_dorvad_reconfiguration_node_admitting(const Uuid& id,
                                                                      const Uuid& operation_id,
                                                                      uint32_t node_id,
                                                                      Time now) override;
  Result<DorvadDeployment> complete_dorvad_reconfiguration_node(const Uuid& id,
                                                                const Uuid& operation_id,
                                                                uint32_t node_id,
                                                                Time now) override;
  Result<DorvadDeployment> complete_dorvad_reconfiguration_replication(const Uuid& id,
                                                                       const Uuid& operation_id,
                                                                       uint32_t replication,
                                                                       Time now) override;
  // A checkpoint is accepted only while the deployment is reconfiguring; otherwise it is a
  // conflict.
  Result<DorvadDeployment> advance_dorvad_scale_down(const Uuid& id, const Uuid& operation_id,
                                                     DorvadScaleDownUpdate checkpoint,
                                                     Time now) override;
  // `node_id` is empty when the failure belongs to no single member. Without an active
  // reconfiguration there is nothing to fail, and the call is refused.
  Result<DorvadDeployment> fail_dorvad_reconfiguration(const Uuid& id, const Uuid& operation_id,
                                                       std::optional<uint32_t> node_id,
                                                       std::string reason, Time now) override;
  Result<DorvadDeployment> resume_dorvad_reconfiguration(const Uuid& id,
                                                         std::string_view target_plan_hash,
                                                         const Uuid& operation_id,
                                                         Time now) override;
  Result<DorvadDeployment> retarget_failed_dorvad_reconfiguration_replication(
      const Uuid& id, std::string_view failed_target_plan_hash, std::string corrected_plan_hash,
      DorvadTopologySnapshot corrected_target, const Uuid& operation_id, Time now) override;
  Result<DorvadDeployment> commit_dorvad_reconfiguration(const Uuid& id, const Uuid& operation_id,
                                                         Time now) override;

 private:
  /// Applies `transition` (`Result<>(DorvadDeployment&)`) to the record under `id` and answers
  /// a copy of it; NotFound when none is stored.
  template <class Transition>
  Result<DorvadDeployment> step(const Hooks& hooks, const Uuid& id, Transition&& transition);

  // Not owned. Being a reference, it also keeps the class from being assigned to.
  Frame& frame_;
};

}  // namespace corvel::store::mem
