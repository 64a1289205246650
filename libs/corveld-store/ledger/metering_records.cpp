/*
 * Gives the metering and storage usage records their stored form: field names, enum strings,
 * defaults and descriptions. The first three records are what prepare_metering_ingest fills and
 * serializes, a receipt for each file with its runs and errors kept as separate records. The rest
 * cover when a node was expected to meter, what its agent last reported, and storage usage, which
 * goes from single observations to hourly rows. The strings given here are part of the stored
 * data, so changing one affects how existing rows read.
 */
#include "corveld-store/ledger/metering_records.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// The node and file ids also form the start of the run's by_file key. Ingestion fills silo_id and
// attribution_source together: a silo comes with ResolvedAtIngest, none with Unresolved, and code
// that changes one has to change the other.
CORVEL_RECORD(
    MeteringVmRun, doc("One compact run stored under its authenticated source identity."),
    FIELD(authenticated_cn_uuid)
        .doc("The CN as which the delivering agent was authenticated. With `source_file_id` it is "
             "the run's source identity."),
    FIELD(source_file_id).doc("The identity of the source file whose summary held the run."),
    FIELD(observation).doc("The run itself: adjacent compatible positive observations of one VM."),
    FIELD(silo_id).defaulted().always().doc(
        "The silo to which the run is attributed: that of the run's tenant, when ingestion "
        "resolved it."),
    FIELD(attribution_source).defaulted().doc("Whether `silo_id` was resolved during ingestion."));

// Kept apart because the receipt has to fit the limit on a single value. The receipt holds just
// the number of errors, so its size hardly grows with them, and each error is measured against
// that limit by itself.
CORVEL_RECORD(MeteringStoredError,
              doc("One detailed scan error stored outside the size-sensitive receipt."),
              FIELD(authenticated_cn_uuid).doc("As in `MeteringVmRun`."),
              FIELD(source_file_id).doc("As in `MeteringVmRun`."),
              FIELD(error).doc("The error as the summary retained it."));

// Its key is made of the node and the file id, so another summary of the same file from the same
// node maps to the same key; summary_sha256 tells which one was accepted. Both counts are taken
// from the lists that produce the records of the same mutation.
CORVEL_RECORD(
    MeteringFileReceipt,
    doc("Durable receipt proving which compact interpretation corveld accepted."),
    FIELD(authenticated_cn_uuid).doc("The CN as which the delivering agent was authenticated."),
    FIELD(source).doc("The identity of the immutable sealed local source file."),
    FIELD(summary_sha256)
        .doc("The SHA-256 digest of the accepted summary's canonical content, in hexadecimal."),
    FIELD(schema_version).doc("The schema version of the accepted summary."),
    FIELD(summarizer_version).doc("The version of the summarizer that produced it."),
    FIELD(coverage).doc("The coverage of the accepted summary."),
    FIELD(received_at).doc("When the file was received."),
    FIELD(run_count).doc("How many `MeteringVmRun` records the store holds for the file."),
    FIELD(error_count)
        .defaulted()
        .doc("How many `MeteringStoredError` records the store holds for the file."));

// One enum serves both ends of an interval, opened_by and closed_by. The catch-all lets a row with
// an unfamiliar string still decode, as Unknown.
CORVEL_ENUM(MeteringExpectationTransition, doc("Why an expectation interval was opened or closed."),
            MEMBER(AgentReady, "agent_ready"), MEMBER(CnDisabled, "cn_disabled"),
            MEMBER(CnRemoved, "cn_removed"), MEMBER(Unknown, "unknown").catch_all());

// expected_until and closed_by belong together: both are none while the interval is open and both
// are filled when it closes.
CORVEL_RECORD(MeteringCnExpectation,
              doc("Durable interval during which a CN was expected to meter."),
              FIELD(cn_uuid).doc("The CN."), FIELD(expected_from).doc("The start of the interval."),
              FIELD(expected_until).doc("The end of the interval; none while it is open."),
              FIELD(opened_by).doc("Why the interval was opened."),
              FIELD(closed_by).doc("Why the interval was closed; none while it is open."));

CORVEL_RECORD(StoredMeteringAgentHealth,
              doc("Latest metering status reported by one authenticated agent."),
              FIELD(cn_uuid).doc("The CN whose authenticated agent reported."),
              FIELD(received_at).doc("When the report was received."),
              FIELD(health).doc("The status snapshot that the agent reported."));

CORVEL_ENUM(StorageUsageFailureCategory, MEMBER(Transport, "transport"),
            MEMBER(Upstream, "upstream"), MEMBER(Inventory, "inventory"),
            MEMBER(Unknown, "unknown").catch_all());

// A successful read is not yet a billable one. When usage_backfilled is false, the hourly row
// counts the slot under not_backfilled_slots and leaves its bytes out of byte_minutes.
CORVEL_RECORD(StorageUsageOutcome::Success, FIELD(used_bytes), FIELD(used_objects),
              FIELD(usage_backfilled));
// Carries no byte count, so a failed read cannot be mistaken for a workspace that holds nothing.
CORVEL_RECORD(StorageUsageOutcome::Failed, FIELD(category));
CORVEL_UNION(StorageUsageOutcome, doc("Outcome of one scheduled Dorva workspace usage read."),
             ALTERNATIVE(Success, "success"), ALTERNATIVE(Failed, "failed"));

// Failed reads are recorded as observations too, which lets the hourly row tell a refused poll
// from a slot with no sample.
CORVEL_RECORD(StorageUsageObservation,
              doc("Durable evidence for one tenant workspace at one UTC collection slot."),
              FIELD(slot), FIELD(collected_at), FIELD(silo_id), FIELD(tenant_id),
              FIELD(storage_cluster_id), FIELD(workspace_id), FIELD(workspace), FIELD(outcome));

// With 60 expected slots, 55 observed, 2 failed and 1 not backfilled, the remaining 2 had no
// sample. A workspace holding 1 GiB through those 55 one-minute slots has 59,055,800,320
// byte-minutes, and multiplying by 60,000 gives byte-milliseconds. In that finer unit a full hour
// passes the 64-bit range at about 5.1 TB; in byte-minutes it takes 60,000 times as much. Because
// a rerun overwrites the row from the raw samples, running it after they have expired would lose
// what the row holds.
CORVEL_RECORD(
    StorageUsageHour,
    doc("One tenant workspace's billed storage for one UTC hour, rolled up from that hour's "
        "minute samples.\n\nQueries read these rather than raw observations: an hour is 60 "
        "samples per tenant, and a year-long DC query would otherwise materialise hundreds of "
        "millions of rows to sum them.\n\nThe row is a pure function of the raw samples for its "
        "hour, so the rollup recomputes and overwrites rather than accumulating. That is what "
        "makes it idempotent, safe to re-run by hand, and self-healing when a sample lands late — "
        "with no coordination against the collector."),
    FIELD(hour).doc("Start of the UTC hour this row covers."), FIELD(silo_id), FIELD(tenant_id),
    FIELD(storage_cluster_id)
        .doc("Binding the hour's samples carried. Copied so a later rebinding or deletion cannot "
             "change historical attribution."),
    FIELD(workspace_id),
    FIELD(byte_minutes)
        .doc("Sum of `used_bytes` across the hour's billable samples, each standing for the slot "
             "it opens.\n\nByte-minutes rather than byte-milliseconds: the millisecond form "
             "overflows `u64` inside an hour for a large enough workspace. Callers scale to the "
             "API's byte-millis by the slot length."),
    FIELD(observed_slots)
        .doc("How many of the hour's slots were billable. Everything else in the hour — no "
             "sample, a failed poll, a counter that was not yet backfilled — is unknown, not "
             "zero.\n\nThis is the only thing separating a quiet hour from a downed collector once "
             "the raw samples are gone, and so the only basis an operator has for trusting the "
             "number."),
    FIELD(failed_slots)
        .defaulted()
        .doc("Slots whose poll was refused or never answered.\n\nSplit out of the unobserved "
             "remainder because \"dorvad said no\" and \"nothing was collected\" call for "
             "different operators. The raw samples carry the same fact for a day; this is what "
             "still carries it in a month."),
    FIELD(not_backfilled_slots)
        .defaulted()
        .doc("Slots where dorvad answered but its counter was not yet reconciled, so the reading "
             "was not trustworthy to bill.\n\nDistinct from a failure: the workspace is reachable "
             "and the number will settle on its own."),
    FIELD(expected_slots)
        .doc("Slots the hour should have had, from the interval in force when the rollup ran. "
             "Stored rather than derived so a later cadence change cannot retroactively restate "
             "an old hour's coverage."),
    FIELD(used_objects)
        .defaulted()
        .doc("Object count from the hour's last billable sample, or zero if it had none.\n\nA "
             "gauge, not an accrual — objects are not billed, and summing a count across slots "
             "would mean nothing. Carried because the raw samples are the only other place it "
             "exists and they are gone in a day."),
    FIELD(computed_at));

}  // namespace corvel::store
