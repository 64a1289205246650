/*
 * Gives the reply to an uploaded metering file its field list and wire names; a disposition that
 * the reader does not know becomes `Unknown`.
 */
#include "corveld-metering/ingest.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_ENUM(MeteringIngestDisposition, MEMBER(Accepted, "accepted"),
            MEMBER(AlreadyAccepted, "already_accepted"), MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(MeteringIngestResponse, FIELD(cn_uuid), FIELD(file_id), FIELD(source_sha256),
              FIELD(summary_sha256), FIELD(received_at), FIELD(stored_run_count),
              FIELD(disposition));

}  // namespace corvel::metering
