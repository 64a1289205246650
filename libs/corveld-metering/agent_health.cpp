/*
 * Builds the first status snapshot of a metering agent and describes the snapshot, its rejections
 * and their classes as records, tying each rejection class to its text form.
 */
#include "corveld-metering/agent_health.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

// Only the report time is set; the member defaults supply the rest: schema version 4, not ready,
// zero counts, no rejections and absent scan times.
MeteringAgentHealth MeteringAgentHealth::initial(const Clock& clock) {
  return {.reported_at = clock.now()};
}

CORVEL_ENUM(MeteringRejectionClass, doc("Permanent local/server rejection class."),
            MEMBER(LocalValidation, "local_validation"), MEMBER(SizeLimit, "size_limit"),
            MEMBER(IdentityConflict, "identity_conflict"),
            MEMBER(ServerValidation, "server_validation"), MEMBER(ClientRequest, "client_request"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(MeteringAgentRejection,
              doc("Bounded local rejection detail included in agent status."), FIELD(file_id),
              FIELD(period_start), FIELD(rejection_class), FIELD(rejected_at));

// `rejection_count` is a field of its own, so it need not equal the length of the bounded
// `recent_rejections`.
CORVEL_RECORD(MeteringAgentHealth,
              doc("Cheap status snapshot shared by the scanner, uploader, and heartbeater."),
              FIELD(schema_version), FIELD(ready), FIELD(active_period_start),
              FIELD(last_scan_started_at), FIELD(last_scan_finished_at), FIELD(last_scan_complete),
              FIELD(last_scan_error_category), FIELD(pending_file_count),
              FIELD(oldest_pending_period_start), FIELD(rejection_count), FIELD(recent_rejections),
              FIELD(reported_at));

}  // namespace corvel::metering
