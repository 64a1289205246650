// The endpoint metadata pushed to an infra zone and how far the zone has come: a push queues the
// metadata job for the zone's node and writes the zone's record in one change, a rewrite records
// progress; both compare against the record the caller read. The decisions are the record's
// (infra/endpoint_convergence.hpp); this file holds the lookups and the order of the steps.
#include <variant>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/infra/infra_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/queue_job.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {

Result<EndpointPushOutcome> MemInfra::push_infra_zone_endpoint_job(
    const std::optional<InfraZoneEndpointConvergence>& read_from, EndpointPush push) {
  std::string desired;
  Uuid job_id;
  // The metadata is written out and the job id derived before the lock.
  auto prepare = [&]() -> Result<> {
    desired = TRY(endpoint_desired(push.metadata));
    job_id = endpoint_job_id(push.epoch, push.infra_zone_id);
    return {};
  };
  return frame_.change(
      writes("push_infra_zone_endpoint_job"), prepare,
      [&](Inner& inner) -> Result<EndpointPushOutcome> {
        auto& records = inner.infra->infra_zone_endpoint_convergence;
        const std::optional<InfraZoneEndpointConvergence> current =
            copy_if_stored(records, push.infra_zone_id);
        const PushDecision decision = decide_push(current, read_from, push, desired);
        if (const auto* refused = std::get_if<PushRefused>(&decision)) {
          return conflict("{}", refused->message);
        }
        if (const auto* found = std::get_if<InfraZoneEndpointConvergence>(&decision)) {
          // This very push was made: answered from the record, with no wake-up.
          frame_.wrote_nothing();
          return EndpointPushOutcome{.record = *found, .superseded = std::nullopt};
        }

        auto& jobs = inner.control->jobs;
        ProvisioningJob* superseded = nullptr;
        if (current) {
          if (const auto held = jobs.find(current->job_id); held != jobs.end()) {
            if (held->second.status.is<JobStatus::InProgress>()) {
              return conflict("job {} of zone {} is held by an agent", current->job_id,
                              push.infra_zone_id);
            }
            if (held->second.status.is<JobStatus::Pending>()) superseded = &held->second;
          }
        }
        if (jobs.contains(job_id)) return conflict("job {} already exists", job_id);

        InfraZoneEndpointConvergence record = pushed_record(current, push, desired);
        NewJob job{.kind = JobKind::UpdateInfraZoneMetadata{.zone_uuid = push.infra_zone_id,
                                                            .set_customer_metadata = push.metadata,
                                                            .restart_fmris = push.restart_fmris},
                   .target_cn_uuid = push.server_uuid};
        // The queue's refusal comes before any change; a pending job cannot refuse its end.
        TRY(queue_job(inner, job_id, std::move(job), push.pushed_at));
        std::optional<Uuid> superseded_id;
        if (superseded) {
          // The queued job may have moved the map's entries: find the superseded one again.
          ProvisioningJob& ended = jobs.at(current->job_id);
          TRY(ended.complete(JobOutcome::Failed{.reason = superseded_reason(job_id)}, std::nullopt,
                             push.pushed_at));
          superseded_id = ended.id;
        }
        records.insert_or_assign(push.infra_zone_id, record);
        return EndpointPushOutcome{.record = std::move(record), .superseded = superseded_id};
      },
      &frame_.wake.job_enqueued);
}

Result<std::optional<InfraZoneEndpointConvergence>> MemInfra::get_infra_zone_endpoint_convergence(
    const Uuid& zone_id) {
  return frame_.look(
      reads("get_infra_zone_endpoint_convergence"),
      [&](const Inner& inner) -> Result<std::optional<InfraZoneEndpointConvergence>> {
        return copy_if_stored(inner.infra->infra_zone_endpoint_convergence, zone_id);
      });
}

Result<> MemInfra::put_infra_zone_endpoint_convergence_if(
    const InfraZoneEndpointConvergence& expected, InfraZoneEndpointConvergence next) {
  return frame_.change(
      writes("put_infra_zone_endpoint_convergence_if"), [&](Inner& inner) -> Result<> {
        auto& records = inner.infra->infra_zone_endpoint_convergence;
        const bool changed =
            TRY(check_rewrite(copy_if_stored(records, expected.infra_zone_id), expected, next));
        if (!changed) {
          frame_.wrote_nothing();
          return {};
        }
        records.insert_or_assign(expected.infra_zone_id, std::move(next));
        return {};
      });
}

}  // namespace corvel::store::mem
