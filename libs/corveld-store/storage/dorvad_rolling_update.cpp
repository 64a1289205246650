// The rolling image update of an object-storage deployment: one member at a time, in ascending
// node id, each inspected by a read-only preflight before any member is reprovisioned. A failed
// update keeps its checkpoints, so a retry with the same candidate resumes where it stopped.
#include <algorithm>

#include "corvel-record/described.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {
namespace {

using State = DorvadDeploymentState;
using Phase = DorvadUpdateNodePhase;

// Clears the old reason along with the state change, so a caller that wants to keep a reason has
// to set it after this call, as fail_update does.
void enter(DorvadDeployment& d, State state, Time now) {
  d.state = state;
  d.state_reason.reset();
  d.state_changed_at = now;
  d.updated_at = now;
}

// Image, stamp and both ends of the readable format range must agree. A difference in any one of
// them makes begin_update treat the retry as a new candidate and start every member over.
bool same_candidate(const DorvadUpdateCandidate& a, const DorvadUpdateCandidate& b) {
  return a.image_uuid == b.image_uuid && a.image_stamp == b.image_stamp &&
         a.data_format.version == b.data_format.version &&
         a.data_format.min_read == b.data_format.min_read;
}

Result<> check_running(const DorvadDeployment& d) {
  if (d.state != State::Updating) return dorvad_refusal("Dorvad update is not running");
  return {};
}

Error no_progress() {
  return dorvad_refusal("running Dorvad update has no durable progress");
}

// Returns a pointer into the progress vector, valid only while that vector is not resized, or null
// when the update holds no entry for the id.
DorvadUpdateNodeProgress* entry_of(DorvadUpdateProgress& progress, uint32_t node_id) {
  const auto found = std::ranges::find(progress.nodes, node_id, &DorvadUpdateNodeProgress::node_id);
  return found == progress.nodes.end() ? nullptr : &*found;
}

}  // namespace

// Starts from Active with fresh checkpoints, or from UpdateFailed by reusing the stored ones.
// Every refusal comes before the first change, so a refused call leaves the record as it was.
Result<> DorvadDeployment::begin_update(DorvadUpdateCandidate candidate, Time now) {
  TRY(candidate.validate());
  if (state == State::Active) {
    if (replacement || update || reconfiguration) {
      return dorvad_refusal("Dorvad deployment has another day-2 workflow in progress");
    }
    // Only the image UUID counts here; the same image with a different stamp is still refused.
    if (image_uuid == candidate.image_uuid) {
      return dorvad_refusal("Dorvad deployment already uses the candidate image");
    }
    DorvadUpdateProgress progress{.candidate = std::move(candidate)};
    for (const auto& node : nodes) progress.nodes.push_back({.node_id = node.node_id});
    std::ranges::stable_sort(progress.nodes, {}, &DorvadUpdateNodeProgress::node_id);
    update = std::move(progress);
  } else if (state == State::UpdateFailed) {
    if (!update) return dorvad_refusal("failed Dorvad update has no durable progress");
    // Must be worked out before the next line overwrites the stored candidate, or the comparison
    // would have nothing old to compare with.
    const bool resume = same_candidate(update->candidate, candidate);
    update->candidate = std::move(candidate);
    for (auto& entry : update->nodes) {
      entry.inspect_job_id.reset();
      // On a resume, members at Converged, Failed and Preflighted become Converged, Pending and
      // Pending: finished work stands, and everyone else must be inspected again.
      if (resume && entry.phase == Phase::Converged) continue;
      entry.phase = Phase::Pending;
      entry.reprovision_job_id.reset();
      // With the same candidate the recorded dataset identity stays, so the next preflight is
      // still checked against it. A different candidate forgets it and the next preflight records
      // it anew.
      if (resume) continue;
      entry.current_image_uuid.reset();
      entry.on_disk_version.reset();
      entry.data_dataset_guid.reset();
    }
  } else {
    return dorvad_refusal(
        fmt::format("Dorvad update requires active or update_failed deployment, found {}",
                    record::wire_name(state)));
  }
  enter(*this, State::Updating, now);
  return {};
}

Result<> DorvadDeployment::record_update_preflight(uint32_t node_id, const Uuid& inspect_job_id,
                                                   DorvadZoneInspection inspection, Time now) {
  TRY(check_running(*this));
  const auto* placement = node(node_id);
  if (!placement) return dorvad_not_found();
  // A placement without a zone id compares unequal to any UUID, so a member that was never
  // provisioned is refused here too.
  if (placement->infra_zone_id != inspection.zone_uuid) {
    return dorvad_refusal("Dorvad preflight result does not match the declared infra zone");
  }
  if (!update) return no_progress();
  const auto& format = update->candidate.data_format;
  if (!format.supports(inspection.on_disk_version)) {
    return dorvad_refusal(
        fmt::format("Dorvad node {} on-disk format {} is outside candidate range {}..={}", node_id,
                    inspection.on_disk_version, format.min_read, format.version));
  }
  auto* entry = entry_of(*update, node_id);
  if (!entry) return dorvad_not_found();
  const Uuid& candidate_image = update->candidate.image_uuid;
  // A converged member must run the candidate. Any other may run the deployment's image or the
  // candidate, because an attempt that failed midway may already have switched the image before
  // the member went back to Pending.
  const bool known_image = entry->phase == Phase::Converged
                               ? inspection.current_image_uuid == candidate_image
                               : inspection.current_image_uuid == image_uuid ||
                                     inspection.current_image_uuid == candidate_image;
  if (!known_image) {
    return dorvad_refusal(
        fmt::format("Dorvad node {} runs an image outside the pinned update transition", node_id));
  }
  // The first preflight has nothing to compare with and is accepted; later ones must report the
  // same dataset.
  if (entry->data_dataset_guid && *entry->data_dataset_guid != inspection.data_dataset_guid) {
    return dorvad_refusal(
        fmt::format("Dorvad node {} delegated dataset identity changed during update", node_id));
  }
  // A preflight may be repeated, and on a converged member it refreshes the facts without losing
  // the phase. Updating and Failed are refused. This is the last check, so no refusal leaves an
  // entry half written.
  switch (entry->phase) {
    case Phase::Pending:
    case Phase::Preflighted:
      entry->phase = Phase::Preflighted;
      break;
    case Phase::Converged:
      break;
    default:
      return dorvad_refusal(fmt::format("Dorvad node {} cannot accept preflight in phase {}",
                                        node_id, record::wire_name(entry->phase)));
  }
  entry->inspect_job_id = inspect_job_id;
  entry->current_image_uuid = inspection.current_image_uuid;
  entry->on_disk_version = inspection.on_disk_version;
  entry->data_dataset_guid = std::move(inspection.data_dataset_guid);
  updated_at = now;
  return {};
}

Result<> DorvadDeployment::begin_update_node(uint32_t node_id, const Uuid& reprovision_job_id,
                                             Time now) {
  TRY(check_running(*this));
  if (!update) return no_progress();
  const auto& entries = update->nodes;
  // Besides holding back the first reprovision until all are inspected, this keeps the work to one
  // member at a time: a member in Updating is neither Preflighted nor Converged, so it blocks the
  // next start.
  if (std::ranges::any_of(entries, [](const auto& e) {
        return e.phase != Phase::Preflighted && e.phase != Phase::Converged;
      })) {
    return dorvad_refusal("every Dorvad member must pass preflight before reprovision starts");
  }
  if (entries.empty()) return dorvad_not_found();
  // With ids 2, 5 and 9, starting 5 needs 2 to be Converged, while 9 may still be Preflighted.
  if (std::ranges::any_of(entries, [&](const auto& e) {
        return e.node_id < node_id && e.phase != Phase::Converged;
      })) {
    return dorvad_refusal("Dorvad members must update in ascending immutable node-id order");
  }
  auto* entry = entry_of(*update, node_id);
  if (!entry) return dorvad_not_found();
  // After the check over all entries only a Converged member can fail here, so a finished member
  // is not reprovisioned twice.
  if (entry->phase != Phase::Preflighted) {
    return dorvad_refusal(fmt::format("Dorvad node {} is not ready for reprovision", node_id));
  }
  entry->phase = Phase::Updating;
  entry->reprovision_job_id = reprovision_job_id;
  updated_at = now;
  return {};
}

Result<> DorvadDeployment::complete_update_node(uint32_t node_id,
                                                const DorvadZoneReprovisionResult& result,
                                                Time now) {
  TRY(check_running(*this));
  const auto* placement = node(node_id);
  if (!placement) return dorvad_not_found();
  if (placement->infra_zone_id != result.zone_uuid) {
    return dorvad_refusal("Dorvad reprovision result does not match the declared infra zone");
  }
  if (!update) return no_progress();
  if (result.image_uuid != update->candidate.image_uuid ||
      !update->candidate.data_format.supports(result.on_disk_version)) {
    return dorvad_refusal("Dorvad reprovision result does not match the pinned candidate");
  }
  auto* entry = entry_of(*update, node_id);
  if (!entry) return dorvad_not_found();
  if (entry->phase != Phase::Updating) {
    return dorvad_refusal(fmt::format("Dorvad node {} is not being reprovisioned", node_id));
  }
  // The entry's identity was recorded at preflight; the member converges only if its data dataset
  // came through the reprovision unchanged.
  if (entry->data_dataset_guid != result.data_dataset_guid) {
    return dorvad_refusal(fmt::format(
        "Dorvad node {} delegated dataset identity changed during reprovision", node_id));
  }
  entry->phase = Phase::Converged;
  entry->current_image_uuid = result.image_uuid;
  entry->on_disk_version = result.on_disk_version;
  updated_at = now;
  return {};
}

// Changes nothing and returns the zone ids in placement order. The caller supplies the lookup that
// tells whether a zone is stored; one absent zone refuses the whole completion.
Result<std::vector<Uuid>> DorvadDeployment::check_complete_update(
    const std::function<bool(const Uuid&)>& zone_stored) const {
  TRY(check_running(*this));
  if (!update) return no_progress();
  if (std::ranges::any_of(update->nodes,
                          [](const auto& e) { return e.phase != Phase::Converged; })) {
    return dorvad_refusal("cannot complete Dorvad update before every member converges");
  }
  std::vector<Uuid> zones;
  for (const auto& placement : nodes) {
    if (!placement.infra_zone_id) {
      return dorvad_refusal("Dorvad placement has no infra-zone identity");
    }
    if (!zone_stored(*placement.infra_zone_id)) return dorvad_not_found();
    zones.push_back(*placement.infra_zone_id);
  }
  return zones;
}

// Dereferences the progress without a test, so check_complete_update must have succeeded first.
// Until this point the deployment's own image stays the old one, which preflights rely on.
void DorvadDeployment::complete_update(Time now) {
  image_uuid = update->candidate.image_uuid;
  image_stamp = update->candidate.image_stamp;
  // Only after the image and stamp are copied out, since this destroys the candidate.
  update.reset();
  enter(*this, State::Active, now);
}

Result<> DorvadDeployment::fail_update(std::string reason, Time now) {
  TRY(check_running(*this));
  if (update) {
    for (auto& entry : update->nodes) {
      // Only the member in flight is marked; Pending, Preflighted and Converged entries keep their
      // phase for begin_update to sort out.
      if (entry.phase == Phase::Updating) entry.phase = Phase::Failed;
    }
  }
  enter(*this, State::UpdateFailed, now);
  // Set after enter, which would otherwise wipe it.
  state_reason = std::move(reason);
  return {};
}

}  // namespace corvel::store
