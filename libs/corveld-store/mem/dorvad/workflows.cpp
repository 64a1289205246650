// The replacement of one member, the rolling image update and the retry of a failed first
// deployment.
#include "corveld-store/mem/dorvad/step.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {

// Drives three workflows of a stored deployment: replacing a member, updating the image, and
// preparing a failed deployment for another try. Calls that touch only the deployment go through
// `step` and forward to its own method. Those that need an early check, or the infra zones too,
// use `frame_.change` with the whole `Inner`. An update begins with a candidate, takes inspections
// and reprovision results node by node, and ends by writing the candidate's image to the zones.
Result<DorvadDeployment> MemDorvad::begin_dorvad_replacement(const Uuid& id,
                                                             DorvadReplacementProgress progress,
                                                             Time now) {
  return step(writes("begin_dorvad_replacement"), id,
              [&](DorvadDeployment& d) { return d.begin_replacement(std::move(progress), now); });
}

Result<DorvadDeployment> MemDorvad::update_dorvad_replacement_progress(
    const Uuid& id, const Uuid& replacement_infra_zone_id, const Uuid& replacement_provision_job_id,
    bool replacement_converged, Time now) {
  // Zone id, job id and the converged flag are recorded by one call, so the deployment can judge
  // them against each other instead of seeing them change one at a time.
  return step(writes("update_dorvad_replacement_progress"), id, [&](DorvadDeployment& d) {
    return d.record_replacement_progress(replacement_infra_zone_id, replacement_provision_job_id,
                                         replacement_converged, now);
  });
}

Result<DorvadDeployment> MemDorvad::complete_dorvad_replacement(const Uuid& id, Time now) {
  return step(writes("complete_dorvad_replacement"), id,
              [&](DorvadDeployment& d) { return d.complete_replacement(now); });
}

Result<DorvadDeployment> MemDorvad::abort_dorvad_replacement(const Uuid& id, Time now) {
  return step(writes("abort_dorvad_replacement"), id,
              [&](DorvadDeployment& d) { return d.abort_replacement(now); });
}

Result<DorvadDeployment> MemDorvad::begin_dorvad_update(const Uuid& id,
                                                        DorvadUpdateCandidate candidate, Time now) {
  // The candidate is refused before the lock, even for an id that is not stored.
  return frame_.change(
      writes("begin_dorvad_update"), [&] { return candidate.validate(); },
      [&](Inner& inner) -> Result<DorvadDeployment> {
        DorvadDeployment* d = TRY(stored(inner.storage->dorvad_deployments.in_place(), id));
        // The candidate is moved only here. The earlier check reads the same object by reference,
        // so moving it any sooner would leave that check an emptied value.
        TRY(d->begin_update(std::move(candidate), now));
        return *d;
      });
}

Result<DorvadDeployment> MemDorvad::record_dorvad_update_preflight(const Uuid& id, uint32_t node_id,
                                                                   const Uuid& inspect_job_id,
                                                                   DorvadZoneInspection inspection,
                                                                   Time now) {
  return step(writes("record_dorvad_update_preflight"), id, [&](DorvadDeployment& d) {
    return d.record_update_preflight(node_id, inspect_job_id, std::move(inspection), now);
  });
}

Result<DorvadDeployment> MemDorvad::begin_dorvad_update_node(const Uuid& id, uint32_t node_id,
                                                             const Uuid& reprovision_job_id,
                                                             Time now) {
  return step(writes("begin_dorvad_update_node"), id, [&](DorvadDeployment& d) {
    return d.begin_update_node(node_id, reprovision_job_id, now);
  });
}

Result<DorvadDeployment> MemDorvad::complete_dorvad_update_node(const Uuid& id, uint32_t node_id,
                                                                DorvadZoneReprovisionResult result,
                                                                Time now) {
  return step(writes("complete_dorvad_update_node"), id,
              [&](DorvadDeployment& d) { return d.complete_update_node(node_id, result, now); });
}

Result<DorvadDeployment> MemDorvad::complete_dorvad_update(const Uuid& id, Time now) {
  // Finishing an update writes to two areas, the deployment in storage and the zone rows in infra.
  // Both are reached from one callback, so they change together.
  return frame_.change(
      writes("complete_dorvad_update"), [&](Inner& inner) -> Result<DorvadDeployment> {
        DorvadDeployment* d = TRY(stored(inner.storage->dorvad_deployments.in_place(), id));
        // A reference to the table, not a copy: the lookup below reads through it and the loop
        // writes through its `in_place()`.
        auto& infra_zones = inner.infra->infra_zones;
        // Every placement's zone is found before the first zone takes the new image, so a
        // refusal at a later placement leaves no zone half updated.
        const std::vector<Uuid> zones = TRY(
            d->check_complete_update([&](const Uuid& zone) { return infra_zones.contains(zone); }));
        // This refers into `d->update` and does not copy it, so the loop must be done with it
        // before `complete_update` runs. The arrow is followed without a test, relying on the
        // check above to refuse a deployment that has no update to complete.
        const auto& candidate = d->update->candidate;
        for (const Uuid& zone : zones) {
          // `at` expects the id to be there. The check above looked up the zones in this same
          // table and nothing has been erased since.
          InfraZone& record = infra_zones.in_place().at(zone);
          record.image_uuid = candidate.image_uuid;
          record.image_stamp = candidate.image_stamp;
          // Zones and deployment get the same `now`, so one finished update carries one time
          // throughout.
          record.updated_at = now;
        }
        // No result is tested here, since the zones have already been changed. A new reason to
        // refuse belongs in `check_complete_update`, which runs before the first write.
        d->complete_update(now);
        return *d;
      });
}

Result<DorvadDeployment> MemDorvad::fail_dorvad_update(const Uuid& id, std::string reason,
                                                       Time now) {
  return step(writes("fail_dorvad_update"), id,
              [&](DorvadDeployment& d) { return d.fail_update(std::move(reason), now); });
}

Result<DorvadDeployment> MemDorvad::prepare_dorvad_deployment_retry(
    const Uuid& id, std::vector<std::pair<uint32_t, Uuid>> identities, Time now) {
  return frame_.change(
      writes("prepare_dorvad_deployment_retry"), [&](Inner& inner) -> Result<DorvadDeployment> {
        DorvadDeployment* d = TRY(stored(inner.storage->dorvad_deployments.in_place(), id));
        const auto& zones = inner.infra->infra_zones;
        // Gives the deployment a way to ask for a zone's state without knowing the table. Empty
        // means there is no row, which stays distinct from a row whose state is `Destroyed`.
        const auto zone_state = [&](const Uuid& zone) -> std::optional<InfraZoneState> {
          const InfraZone* found = zones.find(zone);
          if (!found) return std::nullopt;
          return found->state;
        };
        // Answers which zone holds an alias, from the alias index rather than by a scan. Empty
        // means nobody holds it; otherwise the id is returned by value, so no pointer into the
        // index gets out.
        const auto alias_holder = [&](std::string_view alias) -> std::optional<Uuid> {
          const Uuid* holder = zones.infra_zone_by_alias.find(alias);
          if (!holder) return std::nullopt;
          return *holder;
        };
        // The two lookups capture locals and the live tables by reference, so they are good only
        // during this call and must not be kept by the deployment.
        TRY(d->prepare_retry(identities, zone_state, alias_holder, now));
        return *d;
      });
}

}  // namespace corvel::store::mem
