#include "corveld-store/infra/job_results.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(
    SourceFilesystemDetails, doc("The source dataset of an instance migration."),
    FIELD(dataset).doc("The dataset that hosts the instance's root, such as `zones/<instance>`."),
    FIELD(original_quota_bytes)
        .defaulted()
        .doc("The dataset's `quota` before the migration, in bytes, if it had one."),
    FIELD(original_refreservation_bytes)
        .defaulted()
        .doc("The dataset's `refreservation` before the migration, in bytes, if it had one."),
    FIELD(snapshots).defaulted().doc(
        "Snapshots taken during the migration, in send and receive order; on terminal "
        "clean-up they are destroyed on whichever side loses authority over the dataset."),
    FIELD(encrypted).defaulted().doc(
        "Whether the source dataset had `encryption=on`. Migrations of an encrypted source "
        "are refused at the API; the flag is recorded so that audits can show why."));

CORVEL_RECORD(
    ZfsSendResult, doc("The result of one pass of a migration's `zfs send`."),
    FIELD(bytes_streamed).defaulted().doc("Bytes the `zfs send` stream produced for this pass."));

CORVEL_RECORD(
    FdbCliResult, doc("The result of a FoundationDB command job."),
    FIELD(exec).doc("The `--exec` string the agent ran, after the agent's validation of it."),
    FIELD(stdout_).defaulted().doc(
        "`fdbcli` standard output, trimmed, and truncated by the agent when very large."),
    FIELD(stderr_).defaulted().doc("`fdbcli` standard error, treated the same way."));

}  // namespace corvel::store
