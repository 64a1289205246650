/*
 * Describes snapshots and restores for the record layer: the kinds, origins and states of a
 * snapshot, the states and failures of a restore, and the two records that hold them. Both records
 * live inside the sandbox row, a list of snapshots and at most one restore, so they have no
 * lifetime of their own. A restore points at its snapshot by `snapshot_id`, and a new restore
 * takes the place of the last one's record.
 */
#include "corveld-store/sandbox/snapshots.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(SandboxSnapshotKind, doc("What a snapshot keeps."), MEMBER(Filesystem, "filesystem"),
            MEMBER(Memory, "memory"), MEMBER(Unknown, "unknown").catch_all());

// `Unknown` has two causes here, an old record or a newer origin, so it does not by itself show
// that a newer build wrote the row. `Sandbox::carries_unknown` does not look at it.
CORVEL_ENUM(
    SandboxSnapshotOrigin, doc("Why a snapshot was taken."),
    MEMBER(Manual, "manual").doc("The tenant asked for it."),
    MEMBER(Fork, "fork").doc("A fork from the running sandbox took it to clone its children."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("A record written before the origin was kept, or an origin this version does "
             "not know."));

CORVEL_ENUM(SandboxSnapshotState, doc("Where a snapshot is."),
            MEMBER(Creating, "creating").doc("The node is taking it. At most one per sandbox."),
            MEMBER(Ready, "ready"),
            MEMBER(Failed, "failed").doc("The node did not take it; it holds nothing."),
            MEMBER(Deleting, "deleting").doc("The node is removing it."),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(SandboxSnapshotRecord,
              doc("One snapshot of a sandbox's root disk, kept in the sandbox row: it lives and "
                  "dies with the sandbox."),
              FIELD(id), FIELD(name).doc("Unique within the sandbox."), FIELD(kind), FIELD(state),
              FIELD(size_bytes).defaulted(), FIELD(created_at), FIELD(origin).defaulted());

// `Failed` alone does not settle which disk the sandbox is on. The failure has to be read too,
// since with `DiskUnknown` that is not known.
CORVEL_ENUM(SandboxRestoreState, doc("How a restore ended, or that it has not."),
            MEMBER(Restoring, "restoring").doc("The claim is held and the saga runs."),
            MEMBER(Restored, "restored").doc("The sandbox is on the snapshot."),
            MEMBER(Failed, "failed").doc("The sandbox stayed on the disk it had."),
            MEMBER(Unknown, "unknown").catch_all());

// An absent `failure` means that none was recorded, while `Unknown` means one this build cannot
// name. The latter, like an unknown restore state, makes `Sandbox::carries_unknown` true.
CORVEL_ENUM(SandboxRestoreFailure,
            doc("Why a restore failed, as far as the step that failed could tell."),
            MEMBER(Node, "node").doc("The node did not do the work."),
            MEMBER(NoRoom, "no_room").doc("The node had no room to boot the guest."),
            MEMBER(Guest, "guest").doc("The guest did not come up from the snapshot."),
            MEMBER(StartCommand, "start_command")
                .doc("The start command did not pass its ready check on the snapshot."),
            MEMBER(SnapshotMissing, "snapshot_missing")
                .doc("The node holds no such snapshot, or no disk to swap."),
            MEMBER(DiskUnknown, "disk_unknown")
                .doc("The node would not put the old disk back: which files the sandbox holds is "
                     "not known."),
            MEMBER(Unknown, "unknown").catch_all());

// `seq` orders restores even after their disks are gone. If the node has committed a restore
// claimed at generation 12, a late step of one claimed at 7 is refused, as is another swap at 12,
// and one at 13 may go ahead. `id` serves the opposite need: it lets a repeated step recognise the
// work it has already done.
CORVEL_RECORD(
    SandboxRestoreRecord, omit_absent,
    doc("The last restore of a sandbox, kept in its row. A failure is read here: a restore that "
        "outlives the request ends with the row back in the state it left, and nothing else says "
        "it failed."),
    FIELD(id).doc("Names the disk this restore retires, so a step run again after a crash finds "
                  "its own work."),
    FIELD(seq).defaulted().doc(
        "The row's generation at the claim, so it rises with every restore of the sandbox. The "
        "node refuses a swap at or below the newest restore it has taken back or committed, "
        "however that restore's disks were pruned since."),
    FIELD(snapshot_id),
    FIELD(restart).doc("Whether the guest ran when the restore began, and so runs after."),
    FIELD(state), FIELD(started_at), FIELD(ended_at).always().defaulted(),
    FIELD(failure).doc("Why it failed. Set before the row ends, by the step that saw it."),
    FIELD(key).doc("Names the caller and `Idempotency-Key` that began it, never the key itself, "
                   "so a repeat whose key record was lost still finds it."),
    FIELD(lease_until)
        .doc("A reaper finishing this restore holds it until then: another reaper, a delete or an "
             "expired trial waits."));

}  // namespace corvel::store
