#include "corveld-store/control/job_results.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(QuotaDanceOp::Restore, expected_as("struct variant QuotaDanceOp::Restore"),
              doc("Apply again the values that an earlier save leg reported; an unset one stays "
                  "unset. The leg carries the values because it may run on the target compute "
                  "node, whose receive excluded both properties from the stream."),
              FIELD(quota_bytes).defaulted(), FIELD(refreservation_bytes).defaulted());

CORVEL_UNION(QuotaDanceOp, internal("kind"),
             doc("Which leg of the quota dance a `migrate_quota_dance` job performs. The restore "
                 "leg carries the saved values instead of reading them again, because it can run "
                 "on the target compute node, where the source's properties were never visible."),
             ALTERNATIVE(SaveAndClear, "save_and_clear")
                 .doc("Read the dataset's `quota` and `refreservation`, report them as the job's "
                      "result, then clear both on the dataset."),
             ALTERNATIVE(Restore, "restore"));

CORVEL_RECORD(QuotaDanceSaveResult,
              doc("The job result payload of a successful save leg of the quota dance."),
              FIELD(quota_bytes)
                  .defaulted()
                  .doc("The saved `quota` in bytes; absent or null when it was unset."),
              FIELD(refreservation_bytes)
                  .defaulted()
                  .doc("The saved `refreservation` in bytes; absent or null when it was unset."));

CORVEL_RECORD(NocloudBuildResult,
              doc("The job result payload of a successful `nocloud_build` job, which the agent "
                  "writes."),
              FIELD(sha256).doc("Lower-case hexadecimal SHA-256 digest of the uploaded "
                                "gzip-compressed image blob."),
              FIELD(size_bytes).doc("Size of the uploaded gz blob in bytes."),
              FIELD(manifest).required().doc(
                  "Raw image manifest the convert pipeline produced, carried verbatim for "
                  "provenance."),
              FIELD(name).doc("Image name for the registered record."),
              FIELD(os).doc("Guest OS the converted image targets."),
              FIELD(version).doc("Resolved vendor release / version string."));

CORVEL_RECORD(ConsoleSecretRollout, FIELD(id), FIELD(client_secret), FIELD(generation),
              FIELD(created_at));

}  // namespace corvel::store
