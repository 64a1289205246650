// The growth of a deployment backed out, and the steps of a pinned topology change.
#include <set>

#include "corveld-store/mem/dorvad/step.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {

// Turns each topology change of a deployment into one named write, while the rules of the change
// stay in the methods of `DorvadDeployment`. All but the resume pass `step` the hooks for the
// write, the deployment id and a callback that forwards the arguments. The resume calls
// `frame_.change` itself, because it must read the infra zones as well as the deployment. A
// reconfiguration starts from a plan hash and a progress record; the calls that follow it carry an
// operation id. The time is handed in by the caller and is not read here.
Result<DorvadDeployment> MemDorvad::unwind_dorvad_growth(const Uuid& id, uint32_t node_id,
                                                         const Uuid& infra_zone_id, Time now) {
  return step(writes("unwind_dorvad_growth"), id,
              [&](DorvadDeployment& d) { return d.unwind_growth(node_id, infra_zone_id, now); });
}

Result<DorvadDeployment> MemDorvad::begin_dorvad_reconfiguration(
    const Uuid& id, std::string_view expected_plan_hash, DorvadReconfigurationProgress progress,
    Time now) {
  // The callback captures by reference and moves `progress` out of this call's own parameter, so
  // it is good for one run only. The plan hash stays a view, which must outlive the call.
  return step(writes("begin_dorvad_reconfiguration"), id, [&](DorvadDeployment& d) {
    return d.begin_reconfiguration(expected_plan_hash, std::move(progress), now);
  });
}

Result<DorvadDeployment> MemDorvad::begin_dorvad_reconfiguration_node(
    const Uuid& id, const Uuid& operation_id, uint32_t node_id, const Uuid& infra_zone_id,
    const Uuid& provision_job_id, Time now) {
  // The node, its zone and its provision job go to the deployment in one call, so that it can take
  // them up together. The later node steps name the node by operation and node id alone.
  return step(writes("begin_dorvad_reconfiguration_node"), id, [&](DorvadDeployment& d) {
    return d.begin_reconfiguration_node(operation_id, node_id, infra_zone_id, provision_job_id,
                                        now);
  });
}

Result<DorvadDeployment> MemDorvad::mark_dorvad_reconfiguration_node_admitting(
    const Uuid& id, const Uuid& operation_id, uint32_t node_id, Time now) {
  return step(writes("mark_dorvad_reconfiguration_node_admitting"), id, [&](DorvadDeployment& d) {
    return d.mark_reconfiguration_node_admitting(operation_id, node_id, now);
  });
}

Result<DorvadDeployment> MemDorvad::complete_dorvad_reconfiguration_node(const Uuid& id,
                                                                         const Uuid& operation_id,
                                                                         uint32_t node_id,
                                                                         Time now) {
  return step(writes("complete_dorvad_reconfiguration_node"), id, [&](DorvadDeployment& d) {
    return d.complete_reconfiguration_node(operation_id, node_id, now);
  });
}

Result<DorvadDeployment> MemDorvad::complete_dorvad_reconfiguration_replication(
    const Uuid& id, const Uuid& operation_id, uint32_t replication, Time now) {
  // No node id is passed here: the replication count concerns the deployment as a whole, not one
  // member.
  return step(writes("complete_dorvad_reconfiguration_replication"), id, [&](DorvadDeployment& d) {
    return d.complete_reconfiguration_replication(operation_id, replication, now);
  });
}

Result<DorvadDeployment> MemDorvad::advance_dorvad_scale_down(const Uuid& id,
                                                              const Uuid& operation_id,
                                                              DorvadScaleDownUpdate checkpoint,
                                                              Time now) {
  return step(writes("advance_dorvad_scale_down"), id, [&](DorvadDeployment& d) {
    return d.advance_scale_down(operation_id, std::move(checkpoint), now);
  });
}

Result<DorvadDeployment> MemDorvad::fail_dorvad_reconfiguration(const Uuid& id,
                                                                const Uuid& operation_id,
                                                                std::optional<uint32_t> node_id,
                                                                std::string reason, Time now) {
  // `node_id` may be empty, so a failure that belongs to no single node can be recorded by the
  // same call. It is passed on as it came, and the deployment decides what an empty one means.
  return step(writes("fail_dorvad_reconfiguration"), id, [&](DorvadDeployment& d) {
    return d.fail_reconfiguration(operation_id, node_id, std::move(reason), now);
  });
}

Result<DorvadDeployment> MemDorvad::resume_dorvad_reconfiguration(const Uuid& id,
                                                                  std::string_view target_plan_hash,
                                                                  const Uuid& operation_id,
                                                                  Time now) {
  // `step` gives its callback the deployment alone. This change also needs `inner.infra`, so it
  // does the lookup, the edit and the copy by hand. Both areas are read inside the same callback.
  return frame_.change(
      writes("resume_dorvad_reconfiguration"), [&](Inner& inner) -> Result<DorvadDeployment> {
        // Holds the ids of zones whose row says `Destroyed`. With zone A destroyed and zone B in
        // another state, the set is {A}. A zone that has no row at all is not in the set either,
        // so the set alone cannot tell a missing zone from one that still stands.
        std::set<Uuid> destroyed;
        for (const auto& [zone_id, zone] : inner.infra->infra_zones) {
          if (zone.state == InfraZoneState::Destroyed) destroyed.insert(zone_id);
        }
        // `in_place()` gives access to the stored row itself, so what the next call does to `*d`
        // is done to the stored deployment. An error from the lookup ends the callback here,
        // before anything is edited.
        DorvadDeployment* d = TRY(stored(inner.storage->dorvad_deployments.in_place(), id));
        TRY(d->resume_reconfiguration(target_plan_hash, operation_id, destroyed, now));
        // The result is a copy, so the caller holds no pointer into the store once the change is
        // over.
        return *d;
      });
}

Result<DorvadDeployment> MemDorvad::retarget_failed_dorvad_reconfiguration_replication(
    const Uuid& id, std::string_view failed_target_plan_hash, std::string corrected_plan_hash,
    DorvadTopologySnapshot corrected_target, const Uuid& operation_id, Time now) {
  // Two hashes travel together: the failed one only as a view, and the corrected one as an owned
  // string that is moved in along with its snapshot. Keep their order, as both are text and a swap
  // could go unnoticed.
  return step(writes("retarget_failed_dorvad_reconfiguration_replication"), id,
              [&](DorvadDeployment& d) {
                return d.retarget_failed_reconfiguration_replication(
                    failed_target_plan_hash, std::move(corrected_plan_hash),
                    std::move(corrected_target), operation_id, now);
              });
}

Result<DorvadDeployment> MemDorvad::commit_dorvad_reconfiguration(const Uuid& id,
                                                                  const Uuid& operation_id,
                                                                  Time now) {
  return step(writes("commit_dorvad_reconfiguration"), id,
              [&](DorvadDeployment& d) { return d.commit_reconfiguration(operation_id, now); });
}

}  // namespace corvel::store::mem
