/*
 * Describes the answer of an object-storage usage query for reading and writing: the reasons, the
 * scope, the rows and the identity of the evidence behind them. The descriptions given here are
 * attached to the types themselves, so they reach readers of a published schema as well as
 * maintainers.
 */
#include "corveld-metering/storage_usage.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_ENUM(
    StorageUsageReason,
    doc("Why a logical object-storage usage result is conservative or incomplete. "
        "`missing_observation`: an hour accounted for fewer sample slots than it expected, so "
        "something between the collector and the workspace counter did not answer; the "
        "unaccounted time is unknown, not empty. It comes with `collection_failed` or "
        "`usage_not_backfilled` when the hourly rollup established which of the two happened, "
        "and with neither when no sample was taken at all. `collection_failed`: a poll was "
        "refused or never answered. `usage_not_backfilled`: the object-storage daemon answered, "
        "but its counter was not yet reconciled, so the value was not trustworthy to bill. "
        "`sampled_estimate`: always present, since storage usage is integrated from periodic "
        "samples, never from a continuous record."),
    MEMBER(MissingObservation, "missing_observation"),
    MEMBER(CollectionFailed, "collection_failed"),
    MEMBER(UsageNotBackfilled, "usage_not_backfilled"), MEMBER(SampledEstimate, "sampled_estimate"),
    MEMBER(Unknown, "unknown").catch_all());

// Absent ids are written as null, not left out, so a row of the whole data center still shows both
// members.
CORVEL_RECORD(StorageUsageScopeValue, doc("Attribution carried by one storage usage row."),
              FIELD(silo_id), FIELD(tenant_id));

// The byte-milliseconds travel as text because they outgrow 64 bits: 2^40 bytes kept for 30 days,
// or 2,592,000,000 ms, come to about 2.85 × 10^21, above the 64-bit limit of about 1.8 × 10^19.
CORVEL_RECORD(StorageUsageRow, doc("One derived logical-storage usage aggregate."),
              FIELD(period_start), FIELD(period_end), FIELD(scope),
              FIELD(logical_byte_millis).doc("Decimal-encoded logical byte-milliseconds."),
              FIELD(expected_duration_millis), FIELD(observed_duration_millis),
              FIELD(unknown_duration_millis), FIELD(evidence_status), FIELD(reasons));

CORVEL_RECORD(StorageUsageEvidenceSet,
              doc("Identity of the evidence a storage usage response was derived from."),
              FIELD(evidence_row_count)
                  .doc("Hourly rollup rows, not raw samples: the rollup is what a query reads, "
                       "what a re-run would read, and what survives once raw retention drops "
                       "the samples underneath it."),
              FIELD(evidence_digest), FIELD(evaluated_at));

}  // namespace corvel::metering
