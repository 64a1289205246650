/*
 * Lists the fields that identify a sealed source file; they are part of the content that a summary
 * digest covers.
 */
#include "corveld-metering/source.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_RECORD(MeteringSource, doc("Identity of the immutable sealed local source file."),
              FIELD(record_schema_version), FIELD(file_id), FIELD(sha256), FIELD(size_bytes),
              FIELD(period_start), FIELD(created_at));

}  // namespace corvel::metering
