#include "corveld-metering/coverage.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_RECORD(MeteringScanCoverage, FIELD(minute_of_period), FIELD(scan_id), FIELD(cn_boot_time),
              FIELD(started_at), FIELD(finished_at), FIELD(inventory_count), FIELD(written_count),
              FIELD(error_count), FIELD(error_categories), FIELD(complete));

CORVEL_RECORD(MeteringCoverage, FIELD(scans), FIELD(ignored_interrupted_scan_count),
              FIELD(ignored_corrupt_scan_count), FIELD(ignored_fragment_line_count),
              FIELD(ignored_repeated_minute_count));

}  // namespace corvel::metering
