/*
 * Describes the payloads of the live-migration jobs by field and alternative name, and holds no
 * logic of its own. MigrateFinalIncrement and MigrateTovrinSide go out to the agents, while the
 * outcome, the resume result and the probe come back. In the two unions, only alternatives that
 * carry a field get a record of their own, placed ahead of the union.
 */
#include "corveld-store/services/live_migration.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// The two snapshots bound an incremental stream: ZFS sends what changed after from_snap up to
// to_snap, and the receiving dataset must already hold from_snap to accept it.
CORVEL_RECORD(
    MigrateFinalIncrement,
    doc("The last `zfs send` of the zone's child datasets, which the source agent runs "
        "at the cutover gate while the guest is paused. The root is not sent again: the "
        "target zone already runs on it."),
    FIELD(dataset), FIELD(from_snap), FIELD(to_snap),
    FIELD(peer_endpoint).doc("`wss://<target_admin_ip>:<port>` base for the dial."),
    FIELD(peer_spki_sha256_hex).doc("Lowercase-hex SHA-256 of the target listener's SPKI."),
    FIELD(ticket).secret().doc("A `ZfsSource` migrate ticket for the target."));

CORVEL_ENUM(MigrateTovrinSide,
            doc("Which copy of the guest a [`JobKind::MigrateTovrinResume`] acts on."),
            MEMBER(Source, "source")
                .doc("The source resumes. Sent only once the registry's VM migration record says "
                     "`source`."),
            MEMBER(Target, "target")
                .doc("The target confirms that its guest started, and sends tovrin `resume` if the "
                     "import committed but the ring attach gave up. Sent only once the record says "
                     "`target`."));

CORVEL_RECORD(MigrateSourceOutcome::PausedAfterGo,
              expected_as("struct variant MigrateSourceOutcome::PausedAfterGo"), FIELD(reason));
// Two questions separate the outcomes: whether go was given, and whether the commit was reached.
// No go gives aborted_resumed, both give committed, and go without a commit gives paused_after_go.
// Only aborted_resumed leaves the guest running on the source.
CORVEL_UNION(MigrateSourceOutcome,
             doc("The `result` of a completed [`JobKind::MigrateTovrinSource`].\n\nThe agent "
                 "resolves an unknown gate answer from tovrin's status before it reports, so "
                 "corveld sees only these."),
             internal("outcome"),
             ALTERNATIVE(Committed, "committed")
                 .doc("The source committed and detached its ring disks. It never runs the guest "
                      "again by itself."),
             ALTERNATIVE(AbortedResumed, "aborted_resumed")
                 .doc("The gate never said go; the source resumed and the guest runs."),
             ALTERNATIVE(PausedAfterGo, "paused_after_go")
                 .doc("Go was given but the commit was not reached. The guest stays paused on the "
                      "source until corveld decides."));

// A plain flag rather than a union, so a false value reports that the job finished and found no
// running guest, not that the job failed.
CORVEL_RECORD(MigrateResumeResult,
              doc("The `result` of a completed [`JobKind::MigrateTovrinResume`] for the target "
                  "side."),
              FIELD(started).doc("The guest runs on the node that ran the job."));

CORVEL_RECORD(MigrateSourceProbe::InFlight,
              expected_as("struct variant MigrateSourceProbe::InFlight"), FIELD(detail));
CORVEL_RECORD(MigrateSourceProbe::Stopped,
              expected_as("struct variant MigrateSourceProbe::Stopped"), FIELD(detail));
CORVEL_RECORD(MigrateSourceProbe::Unknown,
              expected_as("struct variant MigrateSourceProbe::Unknown"), FIELD(detail));
// Unlike MigrateSourceOutcome, this is a reading taken at one moment, so it can catch a migration
// halfway or fail to learn anything. in_flight and unknown settle nothing, and neither they nor
// stopped may be treated as a commit.
CORVEL_UNION(
    MigrateSourceProbe,
    doc("The `result` of a completed [`JobKind::MigrateTovrinStatus`]: what the source "
        "tovrin's `migrate-status` says, read by the source agent when the job ran."),
    internal("source"),
    ALTERNATIVE(Committed, "committed")
        .doc("The gate said go, the source committed and detached its ring disks: the "
             "only proof that the target may get the guest."),
    ALTERNATIVE(Running, "running").doc("The guest runs on the source and no go holds it."),
    ALTERNATIVE(InFlight, "in_flight")
        .doc("The migration thread still runs: at the gate, or carrying a go toward a "
             "commit. Nothing may act on the source until it ends."),
    ALTERNATIVE(Stopped, "stopped")
        .doc("The thread ended without a commit and the guest does not run: only "
             "`migrate-resume-source` brings it back."),
    ALTERNATIVE(Unknown, "unknown").doc("No answer, or nothing the agent could read."));

}  // namespace corvel::store
