// The object-storage deployments: each record by id and by name, and every day-2 step on it, each
// the record's own transition applied under the store's lock. A step answers the whole record
// after the change; a refusal is a conflict with the transition's text and changes nothing, and a
// step that is already recorded is accepted again without a change. Every time a step records is
// the caller's `now`; only the create reads the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {

class DorvadStore {
 public:
  virtual ~DorvadStore();

  // The records.
  /// Refused when the name (byte for byte) is taken; the new record is `planned`.
  virtual Result<DorvadDeployment> create_dorvad_deployment(NewDorvadDeployment request,
                                                            DorvadDeploymentSecrets secrets,
                                                            std::string plan_hash) = 0;
  virtual Result<DorvadDeployment> get_dorvad_deployment(const Uuid& id) = 0;
  virtual Result<std::optional<DorvadDeployment>> get_dorvad_deployment_by_name(
      std::string_view name) = 0;
  /// Every record, by name in byte order.
  virtual Result<std::vector<DorvadDeployment>> list_dorvad_deployments() = 0;
  virtual Result<Page<DorvadDeployment>> list_dorvad_deployments_page(std::optional<Uuid> after,
                                                                      uint64_t limit) = 0;
  /// In any state; an id that is not stored is a success.
  virtual Result<> delete_dorvad_deployment(const Uuid& id) = 0;

  // The state, the members and the settings.
  virtual Result<DorvadDeployment> update_dorvad_deployment_state(const Uuid& id,
                                                                  DorvadDeploymentState state,
                                                                  std::optional<std::string> reason,
                                                                  Time now) = 0;
  virtual Result<DorvadDeployment> append_dorvad_deployment_node(const Uuid& id,
                                                                 DorvadNodePlacement member,
                                                                 Time now) = 0;
  virtual Result<DorvadDeployment> remove_dorvad_deployment_node(const Uuid& id, uint32_t node_id,
                                                                 Time now) = 0;
  virtual Result<DorvadDeployment> update_dorvad_deployment_node(const Uuid& id, uint32_t node_id,
                                                                 const Uuid& infra_zone_id,
                                                                 const Uuid& provision_job_id,
                                                                 Time now) = 0;
  /// Checks neither the state nor that the cluster is stored.
  virtual Result<DorvadDeployment> set_dorvad_deployment_cluster(const Uuid& id,
                                                                 const Uuid& storage_cluster_id,
                                                                 Time now) = 0;
  /// Also gives the registered storage cluster the new endpoint.
  virtual Result<DorvadDeployment> update_dorvad_deployment_s3_endpoint(
      const Uuid& id, std::string_view expected_plan_hash, std::string s3_endpoint,
      bool allow_insecure_s3_endpoint, std::string new_plan_hash, Time now) = 0;
  virtual Result<DorvadDeployment> update_dorvad_deployment_replication(const Uuid& id,
                                                                        uint32_t replication,
                                                                        Time now) = 0;
  /// Files `audit` in the audit outbox exactly when the upgrade takes effect.
  virtual Result<DorvadDeployment> upgrade_dorvad_deployment_fdb_ha_policy(
      const Uuid& id, std::string_view expected_plan_hash, std::string target_plan_hash, Time now,
      AuditOutboxEntry audit) = 0;

  // The replacement of one member.
  virtual Result<DorvadDeployment> begin_dorvad_replacement(const Uuid& id,
                                                            DorvadReplacementProgress progress,
                                                            Time now) = 0;
  virtual Result<DorvadDeployment> update_dorvad_replacement_progress(
      const Uuid& id, const Uuid& replacement_infra_zone_id,
      const Uuid& replacement_provision_job_id, bool replacement_converged, Time now) = 0;
  virtual Result<DorvadDeployment> complete_dorvad_replacement(const Uuid& id, Time now) = 0;
  virtual Result<DorvadDeployment> abort_dorvad_replacement(const Uuid& id, Time now) = 0;

  // The rolling image update.
  virtual Result<DorvadDeployment> begin_dorvad_update(const Uuid& id,
                                                       DorvadUpdateCandidate candidate,
                                                       Time now) = 0;
  virtual Result<DorvadDeployment> record_dorvad_update_preflight(const Uuid& id, uint32_t node_id,
                                                                  const Uuid& inspect_job_id,
                                                                  DorvadZoneInspection inspection,
                                                                  Time now) = 0;
  virtual Result<DorvadDeployment> begin_dorvad_update_node(const Uuid& id, uint32_t node_id,
                                                            const Uuid& reprovision_job_id,
                                                            Time now) = 0;
  virtual Result<DorvadDeployment> complete_dorvad_update_node(const Uuid& id, uint32_t node_id,
                                                               DorvadZoneReprovisionResult result,
                                                               Time now) = 0;
  /// Gives every member's infra zone the candidate image; refused, it changes no zone.
  virtual Result<DorvadDeployment> complete_dorvad_update(const Uuid& id, Time now) = 0;
  virtual Result<DorvadDeployment> fail_dorvad_update(const Uuid& id, std::string reason,
                                                      Time now) = 0;

  /// A failed first deployment re-armed with one new infra zone per member (node id, zone id);
  /// a node named twice keeps its later pair.
  virtual Result<DorvadDeployment> prepare_dorvad_deployment_retry(
      const Uuid& id, std::vector<std::pair<uint32_t, Uuid>> identities, Time now) = 0;

  // Growth and topology changes.
  /// A member whose zone is not `infra_zone_id`, or no such member, answers the record as it is.
  virtual Result<DorvadDeployment> unwind_dorvad_growth(const Uuid& id, uint32_t node_id,
                                                        const Uuid& infra_zone_id, Time now) = 0;
  virtual Result<DorvadDeployment> begin_dorvad_reconfiguration(
      const Uuid& id, std::string_view expected_plan_hash, DorvadReconfigurationProgress progress,
      Time now) = 0;
  virtual Result<DorvadDeployment> begin_dorvad_reconfiguration_node(
      const Uuid& id, const Uuid& operation_id, uint32_t node_id, const Uuid& infra_zone_id,
      const Uuid& provision_job_id, Time now) = 0;
  virtual Result<DorvadDeployment> mark_dorvad_reconfiguration_node_admitting(
      const Uuid& id, const Uuid& operation_id, uint32_t node_id, Time now) = 0;
  virtual Result<DorvadDeployment> complete_dorvad_reconfiguration_node(const Uuid& id,
                                                                        const Uuid& operation_id,
                                                                        uint32_t node_id,
                                                                        Time now) = 0;
  virtual Result<DorvadDeployment> complete_dorvad_reconfiguration_replication(
      const Uuid& id, const Uuid& operation_id, uint32_t replication, Time now) = 0;
  virtual Result<DorvadDeployment> advance_dorvad_scale_down(const Uuid& id,
                                                             const Uuid& operation_id,
                                                             DorvadScaleDownUpdate checkpoint,
                                                             Time now) = 0;
  virtual Result<DorvadDeployment> fail_dorvad_reconfiguration(const Uuid& id,
                                                               const Uuid& operation_id,
                                                               std::optional<uint32_t> node_id,
                                                               std::string reason, Time now) = 0;
  /// Under a new operation, the zones destroyed since the failure given to the transition.
  virtual Result<DorvadDeployment> resume_dorvad_reconfiguration(const Uuid& id,
                                                                 std::string_view target_plan_hash,
                                                                 const Uuid& operation_id,
                                                                 Time now) = 0;
  virtual Result<DorvadDeployment> retarget_failed_dorvad_reconfiguration_replication(
      const Uuid& id, std::string_view failed_target_plan_hash, std::string corrected_plan_hash,
      DorvadTopologySnapshot corrected_target, const Uuid& operation_id, Time now) = 0;
  virtual Result<DorvadDeployment> commit_dorvad_reconfiguration(const Uuid& id,
                                                                 const Uuid& operation_id,
                                                                 Time now) = 0;
};

}  // namespace corvel::store
