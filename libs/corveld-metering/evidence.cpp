/*
 * Gives the usage engine's types their record descriptions and their enums a text form. The
 * records nest: an evidence file holds scans, runs and errors, while a usage result holds rows,
 * each with a scope, four quantities, reasons and trace segments. `build_row` fills a row from
 * accrued totals.
 */
#include "corveld-metering/evidence.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

// `errors` alone is defaulted, so a file without that field reads as one with no errors.
CORVEL_RECORD(EvidenceFile, doc("One immutable source selected for a reconstruction request."),
              FIELD(authenticated_cn_uuid), FIELD(source), FIELD(summary_sha256),
              FIELD(schema_version), FIELD(summarizer_version), FIELD(received_at), FIELD(scans),
              FIELD(runs), FIELD(errors).defaulted());

CORVEL_RECORD(EvidenceSetMetadata, doc("Fixed evidence-set identity returned with every result."),
              FIELD(evaluated_at), FIELD(from), FIELD(to), FIELD(source_file_count),
              FIELD(evidence_digest));

CORVEL_RECORD(EvidenceScope, doc("Scope attached to one usage row."), FIELD(silo_id),
              FIELD(tenant_id), FIELD(project_id), FIELD(instance_id));

// An inexact `value` is a lower bound. A running minute without a CPU cap adds nothing to the
// value of `cpu_cap_millis`, clears `exact` and raises its missing count by 1, but adds no unknown
// duration.
CORVEL_RECORD(EvidenceQuantity,
              doc("Exact observed value and whether missing evidence could increase it."),
              FIELD(value).doc("Decimal-encoded so that JSON consumers never lose the precision "
                               "of a 128-bit value."),
              FIELD(exact), FIELD(missing_dimension_count), FIELD(unknown_duration_millis));

// "unknown" is a real kind with its own word, so the catch-all has to be a separate member.
CORVEL_ENUM(MeteringSegmentKind, MEMBER(Supported, "supported"), MEMBER(Absent, "absent"),
            MEMBER(Unknown, "unknown"), MEMBER(Conflict, "conflict"),
            MEMBER(Other, "other").catch_all());

// Optional fields carry meaning by their absence: a conflict segment names no CN or file, and
// `disk_bytes` is absent when the billed size cannot be known.
CORVEL_RECORD(MeteringSegment, doc("One reconstructed trace segment."), FIELD(from), FIELD(to),
              FIELD(kind), FIELD(state), FIELD(cpu_cap), FIELD(memory_bytes), FIELD(disk_bytes),
              FIELD(cn_uuid), FIELD(file_id), FIELD(evidence_status));

// The declaration order of the enum in the header decides the order of reasons in a row, because
// they are gathered in an ordered set; moving a member there reorders results.
CORVEL_ENUM(EvidenceReason, doc("Stable machine-readable reason for a non-exact result."),
            MEMBER(NoExpectation, "no_expectation"), MEMBER(NoScans, "no_scans"),
            MEMBER(IncompleteScan, "incomplete_scan"),
            MEMBER(UnknownBootEpoch, "unknown_boot_epoch"),
            MEMBER(ClockRegression, "clock_regression"),
            MEMBER(UnobservedInterval, "unobserved_interval"),
            MEMBER(FleetCoverageIncomplete, "fleet_coverage_incomplete"),
            MEMBER(MissingDimension, "missing_dimension"), MEMBER(UnknownState, "unknown_state"),
            MEMBER(MultiCnConflict, "multi_cn_conflict"),
            MEMBER(ErrorDetailUnavailable, "error_detail_unavailable"),
            MEMBER(IndexBackfillIncomplete, "index_backfill_incomplete"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(EvidenceGap, doc("One uncovered CN interval."), FIELD(cn_uuid), FIELD(from),
              FIELD(to), FIELD(reason));

CORVEL_RECORD(MeteringCoverageResult, doc("Time-based coverage for one CN."), FIELD(cn_uuid),
              FIELD(covered_millis), FIELD(expected_millis), FIELD(received_scan_count),
              FIELD(complete_scan_count), FIELD(incomplete_scan_count), FIELD(timed_out_scan_count),
              FIELD(largest_gap_millis), FIELD(file_count), FIELD(delivery_status),
              FIELD(evidence_status), FIELD(reasons), FIELD(gaps));

// `build_row` sets the status to conflict when that reason is present, and otherwise to complete
// only if the four quantities and the instance count are all exact. `uncovered_cn_minutes` is
// copied through and does not change the status by itself.
CORVEL_RECORD(MeteringUsageRow, doc("One exact/lower-bound aggregate."), FIELD(period_start),
              FIELD(period_end), FIELD(scope), FIELD(running_millis), FIELD(cpu_cap_millis),
              FIELD(ram_byte_millis), FIELD(disk_byte_millis), FIELD(instance_count),
              FIELD(instance_count_exact)
                  .doc("False when a CN that owed evidence did not provide it, since an instance "
                       "hosted only there leaves no trace to reconstruct; the quantities stay "
                       "exact for the instances that were observed."),
              FIELD(uncovered_cn_minutes)
                  .doc("Expected CN-minutes in the window that no complete scan covered."),
              FIELD(evidence_status), FIELD(reasons), FIELD(segments));

CORVEL_RECORD(MeteringUsageResult, doc("Shared output of the pure usage engine."), FIELD(rows));

}  // namespace corvel::metering
