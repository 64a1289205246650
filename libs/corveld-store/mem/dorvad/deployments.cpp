// The object-storage deployment records, their state, members and settings.
#include <algorithm>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/dorvad/step.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {

// The store keeps only a reference to `frame`, so the frame must outlive the returned object.
std::unique_ptr<DorvadStore> make_dorvad_store(Frame& frame) {
  return std::make_unique<MemDorvad>(frame);
}

Result<DorvadDeployment> MemDorvad::create_dorvad_deployment(NewDorvadDeployment request,
                                                             DorvadDeploymentSecrets secrets,
                                                             std::string plan_hash) {
  // Drawn before the change begins, so the body works with a settled id and uses it both as the
  // table key and inside the record.
  const Uuid id = frame_.random_uuid();
  return frame_.change(
      writes("create_dorvad_deployment"), [&](Inner& inner) -> Result<DorvadDeployment> {
        // Creation takes its time from the frame, unlike the later steps, whose caller passes
        // `now`. The arguments are moved into the record and must not be read after this.
        auto deployment = DorvadDeployment::create(id, std::move(request), std::move(secrets),
                                                   std::move(plan_hash), frame_.now());
        // The table also indexes names and refuses one that is already held, and `TRY` passes that
        // conflict on. The record is not moved in, because it is also the answer.
        TRY(inner.storage->dorvad_deployments.put(id, deployment));
        return deployment;
      });
}

Result<DorvadDeployment> MemDorvad::get_dorvad_deployment(const Uuid& id) {
  return frame_.look(reads("get_dorvad_deployment"),
                     [&](const Inner& inner) -> Result<DorvadDeployment> {
                       // `stored` yields a pointer into the table or NotFound. Dereferencing it
                       // copies the record out, so the caller never holds a reference into shared
                       // state.
                       return *TRY(stored(inner.storage->dorvad_deployments, id));
                     });
}

Result<std::optional<DorvadDeployment>> MemDorvad::get_dorvad_deployment_by_name(
    std::string_view name) {
  return frame_.look(reads("get_dorvad_deployment_by_name"),
                     [&](const Inner& inner) -> Result<std::optional<DorvadDeployment>> {
                       const auto& deployments = inner.storage->dorvad_deployments;
                       // Two lookups: the index turns the name into an id, and the id finds the
                       // record. The match is exact, so "BETA" does not find "beta".
                       const Uuid* id = deployments.dorvad_deployment_names.find(name);
                       // An unknown name is a successful empty answer, whereas an unknown id in
                       // `get_dorvad_deployment` is an error.
                       if (!id) return std::nullopt;
                       return copy_if_stored(deployments, *id);
                     });
}

Result<std::vector<DorvadDeployment>> MemDorvad::list_dorvad_deployments() {
  return frame_.look(reads("list_dorvad_deployments"),
                     [&](const Inner& inner) -> Result<std::vector<DorvadDeployment>> {
                       std::vector<DorvadDeployment> all;
                       for (const auto& [id, d] : inner.storage->dorvad_deployments) {
                         all.push_back(d);
                       }
                       // Iteration follows the table, so the copies are sorted by name afterwards.
                       // The comparison is by byte: "Alpha", "alpha", "beta".
                       std::ranges::stable_sort(all, {}, &DorvadDeployment::name);
                       return all;
                     });
}

Result<Page<DorvadDeployment>> MemDorvad::list_dorvad_deployments_page(std::optional<Uuid> after,
                                                                       uint64_t limit) {
  return frame_.look(reads("list_dorvad_deployments_page"),
                     [&](const Inner& inner) -> Result<Page<DorvadDeployment>> {
                       // Pages walk the table with an id as the cursor, so their order can differ
                       // from the full listing, which is sorted by name. `MAX_PAGE` is handed over
                       // as the cap on `limit`.
                       return index_page<DorvadDeployment>(inner.storage->dorvad_deployments, after,
                                                           limit, MAX_PAGE);
                     });
}

Result<> MemDorvad::delete_dorvad_deployment(const Uuid& id) {
  return frame_.change(writes("delete_dorvad_deployment"), [&](Inner& inner) -> Result<> {
    // The outcome of the erase is not looked at, so deleting an unknown id succeeds and a repeated
    // delete is harmless. The name becomes free with the record.
    inner.storage->dorvad_deployments.erase(id);
    return {};
  });
}

Result<DorvadDeployment> MemDorvad::update_dorvad_deployment_state(
    const Uuid& id, DorvadDeploymentState state, std::optional<std::string> reason, Time now) {
  return step(writes("update_dorvad_deployment_state"), id, [&](DorvadDeployment& d) {
    // The record itself decides whether the move is legal. `reason` replaces the old one even when
    // it is empty, so a move without a reason clears the earlier text.
    return d.transition_state(state, std::move(reason), now);
  });
}

Result<DorvadDeployment> MemDorvad::append_dorvad_deployment_node(const Uuid& id,
                                                                  DorvadNodePlacement member,
                                                                  Time now) {
  return step(writes("append_dorvad_deployment_node"), id,
              [&](DorvadDeployment& d) { return d.append_node(std::move(member), now); });
}

Result<DorvadDeployment> MemDorvad::remove_dorvad_deployment_node(const Uuid& id, uint32_t node_id,
                                                                  Time now) {
  return step(writes("remove_dorvad_deployment_node"), id,
              [&](DorvadDeployment& d) { return d.remove_node(node_id, now); });
}

Result<DorvadDeployment> MemDorvad::update_dorvad_deployment_node(const Uuid& id, uint32_t node_id,
                                                                  const Uuid& infra_zone_id,
                                                                  const Uuid& provision_job_id,
                                                                  Time now) {
  return step(writes("update_dorvad_deployment_node"), id, [&](DorvadDeployment& d) {
    // The zone and its job are recorded together in one transition. A node that the deployment
    // does not declare answers NotFound.
    return d.record_node_zone(node_id, infra_zone_id, provision_job_id, now);
  });
}

Result<DorvadDeployment> MemDorvad::set_dorvad_deployment_cluster(const Uuid& id,
                                                                  const Uuid& storage_cluster_id,
                                                                  Time now) {
  // The one transition written out here instead of on the record, so it has to stamp `updated_at`
  // itself. The lambda names `Result<>` because `return {}` gives nothing to deduce from.
  return step(writes("set_dorvad_deployment_cluster"), id, [&](DorvadDeployment& d) -> Result<> {
    d.storage_cluster_id = storage_cluster_id;
    d.updated_at = now;
    return {};
  });
}

Result<DorvadDeployment> MemDorvad::update_dorvad_deployment_s3_endpoint(
    const Uuid& id, std::string_view expected_plan_hash, std::string s3_endpoint,
    bool allow_insecure_s3_endpoint, std::string new_plan_hash, Time now) {
  // Written without `step` because two records change together, the deployment and its registered
  // cluster. Both writes sit in one change.
  return frame_.change(
      writes("update_dorvad_deployment_s3_endpoint"),
      [&](Inner& inner) -> Result<DorvadDeployment> {
        DorvadDeployment* d = TRY(stored(inner.storage->dorvad_deployments.in_place(), id));
        // Checks the state and the expected plan hash, then hands back the id of the cluster to
        // update. A caller holding an outdated hash is stopped before anything is written.
        const Uuid cluster_id = TRY(d->check_s3_endpoint_change(expected_plan_hash));
        StorageCluster* cluster = TRY(stored(inner.infra->storage_clusters.in_place(), cluster_id));
        // The id alone is not enough: the cluster must also carry the deployment's name and serve
        // S3. With the name "objects" but the `Fs` surface, the change is refused.
        if (cluster->shown.name != d->name || cluster->shown.surface != StorageClusterSurface::S3) {
          return dorvad_refusal("Dorvad deployment storage-cluster registration does not match");
        }
        // Copied here and moved on the next line, so the order matters: swapped, the cluster would
        // receive a moved-from string. Each check that can refuse stands above this first write.
        cluster->shown.s3_endpoint = s3_endpoint;
        d->set_s3_endpoint(std::move(s3_endpoint), allow_insecure_s3_endpoint,
                           std::move(new_plan_hash), now);
        return *d;
      });
}

Result<DorvadDeployment> MemDorvad::update_dorvad_deployment_replication(const Uuid& id,
                                                                         uint32_t replication,
                                                                         Time now) {
  // Replication can only rise, and no higher than the member count. With three members at three,
  // both 2 and 4 are refused.
  return step(writes("update_dorvad_deployment_replication"), id,
              [&](DorvadDeployment& d) { return d.update_replication(replication, now); });
}

Result<DorvadDeployment> MemDorvad::upgrade_dorvad_deployment_fdb_ha_policy(
    const Uuid& id, std::string_view expected_plan_hash, std::string target_plan_hash, Time now,
    AuditOutboxEntry audit) {
  // Opens the change itself instead of using `step`, since a transition sees only the deployment
  // and the audit entry needs `inner`.
  return frame_.change(
      writes("upgrade_dorvad_deployment_fdb_ha_policy"),
      [&](Inner& inner) -> Result<DorvadDeployment> {
        DorvadDeployment* d = TRY(stored(inner.storage->dorvad_deployments.in_place(), id));
        // `TRY` leaves here on a refusal, so the audit entry below is filed only for an upgrade
        // that was applied, and in the same change.
        TRY(d->apply_fdb_ha_policy_upgrade(expected_plan_hash, std::move(target_plan_hash), now));
        file_audit(inner, std::move(audit));
        return *d;
      });
}

}  // namespace corvel::store::mem
