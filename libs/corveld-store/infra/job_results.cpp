/*
 * Describes the fields of three plain payload records, for a migration's source dataset, a send
 * pass and a FoundationDB command; there is no logic here.
 */
#include "corveld-store/infra/job_results.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Both original sizes are optional, so a property that was not set stays distinct from a value of
// 0. Snapshot order matters because an incremental send builds on an earlier snapshot.
CORVEL_RECORD(
    SourceFilesystemDetails, doc("The source dataset of an instance migration."),
    FIELD(dataset).doc(
        "`zones/<instance>` or similar — the dataset that hosts the instance's root."),
    FIELD(original_quota_bytes).defaulted().doc("Original `quota` in bytes, if any."),
    FIELD(original_refreservation_bytes)
        .defaulted()
        .doc("Original `refreservation` in bytes, if any."),
    FIELD(snapshots).defaulted().doc(
        "Snapshots taken during the migration (in send/receive order). On terminal cleanup "
        "these are destroyed on whichever side loses authority over the dataset."),
    FIELD(encrypted).defaulted().doc(
        "Whether the source dataset had `encryption=on`. v1 rejects encrypted-source "
        "migrations at the API edge; the flag is recorded so audits can show why."));

CORVEL_RECORD(
    ZfsSendResult, doc("The result of one pass of a migration's `zfs send`."),
    FIELD(bytes_streamed).defaulted().doc("Bytes the `zfs send` stream produced for this pass."));

// The C library defines stdout and stderr as macros, which is why these two members end in an
// underscore.
CORVEL_RECORD(
    FdbCliResult, doc("The result of a FoundationDB command job."),
    FIELD(exec).doc("The `--exec` string the agent ran, after the agent's validation of it."),
    FIELD(stdout_).defaulted().doc(
        "`fdbcli` standard output, trimmed, and truncated by the agent when very large."),
    FIELD(stderr_).defaulted().doc("`fdbcli` standard error, treated the same way."));

}  // namespace corvel::store
