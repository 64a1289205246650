/*
 * Names the failure categories of inventory scans on the wire and lists the fields of one detailed
 * error.
 */
#include "corveld-metering/scan_error.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

// The two timeouts are not interchangeable: coverage counts a scan as timed out for
// `QuarnLookupTimedOut` only, so a scan with just `ZfsListTimedOut` leaves that count unchanged.
CORVEL_ENUM(MeteringErrorCategory,
            doc("Bounded failure categories carried by local scan records and summaries."),
            MEMBER(QuarnLookupFailed, "quarn_lookup_failed"),
            MEMBER(QuarnLookupTimedOut, "quarn_lookup_timed_out"),
            MEMBER(MissingRequiredField, "missing_required_field"),
            MEMBER(InvalidUuid, "invalid_uuid"),
            MEMBER(InvalidNumericField, "invalid_numeric_field"),
            MEMBER(InvalidFieldType, "invalid_field_type"),
            MEMBER(ZfsListFailed, "zfs_list_failed"), MEMBER(ZfsListTimedOut, "zfs_list_timed_out"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(MeteringScanError, doc("One detailed error retained from a committed scan."),
              FIELD(minute_of_period), FIELD(error_ordinal), FIELD(vm_uuid), FIELD(category));

}  // namespace corvel::metering
