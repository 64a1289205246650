/*
 * Describes the steps of a disk move and their results as records, and builds the names of the
 * move's snapshots. A probe supplies the dataset, sizes and block size that later steps carry;
 * copy passes then bring the volume up to date, each able to start from the snapshot of an earlier
 * one. The switch names the snapshot that the disk must not have changed after. Release undoes a
 * move before its switch, Unswitch undoes the switch itself, and Finish gives up the old volume.
 */
#include "corveld-store/storage/dorvablock_move.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(MoveSnapshot, doc("A snapshot of the disk's volume that a copy pass made."),
              FIELD(name).doc("Snapshot name, after the `@`."), FIELD(guid).doc("Its GUID."));

CORVEL_RECORD(MoveStep::Probe, expected_as("struct variant MoveStep::Probe"),
              FIELD(boot).doc("The disk's `boot` mark: only the boot disk moves today."));
// The raise is an amount, not a target. Since the node remembers the quota it found, a retry with
// the same by_bytes ends at the same quota: 100 GiB raised by 20 GiB stays at 120 GiB.
CORVEL_RECORD(MoveStep::RaiseQuota, expected_as("struct variant MoveStep::RaiseQuota"),
              FIELD(dataset), FIELD(by_bytes));
// Carries the prefix as text, so the node can match the snapshots of all the move's passes without
// being told how many there were.
CORVEL_RECORD(MoveStep::Release, expected_as("struct variant MoveStep::Release"), FIELD(dataset),
              FIELD(prefix));
// A first pass leaves `from` out and copies everything. A later pass gives the name and GUID of an
// earlier snapshot, and only the changes since then are copied.
CORVEL_RECORD(MoveStep::Copy, expected_as("struct variant MoveStep::Copy"), FIELD(dataset),
              FIELD(volume), FIELD(snapshot), FIELD(from).defaulted(), FIELD(size_bytes),
              FIELD(block_size),
              FIELD(stopped).doc("The guest is stopped: refuse to copy if it runs."),
              FIELD(compare).doc("Compare the whole volume with the snapshot after the copy."));
CORVEL_RECORD(MoveStep::Stop, expected_as("struct variant MoveStep::Stop"), FIELD(grace_secs));
// The snapshot and size_bytes are there to be checked against the dataset: a write after the last
// copy would otherwise be lost when the guest starts on the new volume.
CORVEL_RECORD(MoveStep::Switch, expected_as("struct variant MoveStep::Switch"), FIELD(dataset),
              FIELD(snapshot), FIELD(volume), FIELD(size_bytes));
CORVEL_RECORD(MoveStep::Unswitch, expected_as("struct variant MoveStep::Unswitch"), FIELD(dataset),
              FIELD(volume));
CORVEL_RECORD(MoveStep::Finish, expected_as("struct variant MoveStep::Finish"), FIELD(volume));

// ReleaseLeftovers has no record of its own above because it has no fields; its tag alone makes
// the whole step.
CORVEL_UNION(
    MoveStep, doc("One step of a disk move."), internal("step"),
    ALTERNATIVE(Probe, "probe").doc("Find the disk's volume and report it as [`MoveProbeResult`]."),
    ALTERNATIVE(RaiseQuota, "raise_quota")
        .doc("Raise the quota of the zone dataset that holds `dataset` by `by_bytes`, so the "
             "move's snapshots fit; at most [`quota_raise`] of what the zvol references. The node "
             "keeps the quota it found in [`QUOTA_PROPERTY`]; a retry raises from that, not "
             "again."),
    ALTERNATIVE(Release, "release")
        .doc("Undo what a move holds on the node before its switch: destroy its snapshots of "
             "`dataset`, then set the zone dataset's quota back."),
    ALTERNATIVE(Copy, "copy")
        .doc("Snapshot `dataset` as `snapshot` and copy what changed since `from` (everything "
             "when `None`) into the DorvaBlock volume. The volume is attached to the global zone "
             "for the copy. Reports [`MoveCopyResult`]."),
    ALTERNATIVE(Stop, "stop")
        .doc("Stop the guest: an ACPI power off, then a forced stop after `grace_secs`."),
    ALTERNATIVE(Switch, "switch")
        .doc("Make the zone run tovrin with the volume as its boot disk in place of `dataset`. "
             "Refused while the zone runs, or when `dataset` is not `size_bytes` long or changed "
             "after `snapshot`. The node keeps what it removed, for [`MoveStep::Unswitch`]."),
    ALTERNATIVE(Unswitch, "unswitch")
        .doc("Undo a [`MoveStep::Switch`] of `dataset` to `volume`, from what the node kept. A "
             "switch that never happened leaves nothing to undo."),
    ALTERNATIVE(ReleaseLeftovers, "release_leftovers")
        .doc("Drop what moves that are no longer in progress left on the instance's zone: their "
             "snapshots and compare clones, and a quota one of them raised. corveld sends it "
             "only while the instance's disk is not moving."),
    ALTERNATIVE(Finish, "finish")
        .doc("Destroy the ZFS volume a move to `volume` kept, with its move snapshots, then set "
             "the zone dataset's quota back. The switch marked the volume with the DorvaBlock "
             "volume's id."));

CORVEL_RECORD(
    MoveProbeResult, doc("Job `result` of [`MoveStep::Probe`]."),
    FIELD(dataset).doc("The disk's ZFS volume."), FIELD(size_bytes).doc("Its size in bytes."),
    FIELD(block_size).doc("Its block size."),
    FIELD(sector_bytes).doc("The sector size the guest sees: 512 unless the disk sets one."),
    FIELD(referenced_bytes).doc("Bytes the volume references: what its first snapshot needs."),
    FIELD(pool_free_bytes).doc("Bytes free in the pool that holds the volume."));

// The three byte counts may be missing from a result and then read as 0. The GUID is required,
// since a following pass needs it to name its starting snapshot.
CORVEL_RECORD(
    MoveCopyResult, doc("Job `result` of [`MoveStep::Copy`]."),
    FIELD(guid).doc("GUID of the snapshot the pass made."),
    FIELD(written_bytes).defaulted().doc("Bytes written."),
    FIELD(zeroed_bytes).defaulted().doc("Bytes made to read as zeros."),
    FIELD(verified_bytes).defaulted().doc("Bytes read back or compared and found equal."));

// The closing dash ends the move's id, so that the pass number can follow directly. Release and
// move_snapshot depend on the same form; changing it would leave snapshots made under the old one
// unmatched.
std::string snapshot_prefix(const Uuid& move) {
  return fmt::format("dbmove-{}-", move.simple());
}

// Pass 2 gives "dbmove-", the 32 digits, "-2". The name of pass 1 is also the start of the name of
// pass 10, so a single pass must be matched by its full name.
std::string move_snapshot(const Uuid& move, uint32_t pass) {
  return fmt::format("{}{}", snapshot_prefix(move), pass);
}

}  // namespace corvel::store
