/*
 * Describes the fields of one scan's coverage and of a period's coverage, which nests those scans.
 */
#include "corveld-metering/coverage.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_RECORD(MeteringScanCoverage,
              doc("Ordered coverage evidence for one committed CN inventory scan."),
              FIELD(minute_of_period), FIELD(scan_id), FIELD(cn_boot_time), FIELD(started_at),
              FIELD(finished_at), FIELD(inventory_count), FIELD(written_count), FIELD(error_count),
              FIELD(error_categories), FIELD(complete));

// The four counts keep ignored input visible by cause, since none of it has an entry in `scans`.
CORVEL_RECORD(MeteringCoverage, doc("Coverage retained in the source receipt."), FIELD(scans),
              FIELD(ignored_interrupted_scan_count), FIELD(ignored_corrupt_scan_count),
              FIELD(ignored_fragment_line_count), FIELD(ignored_repeated_minute_count));

}  // namespace corvel::metering
