/*
 * Defines the wire form of migrations and builds the first record of one. A request carries the
 * instance, its owners, the source node and the action asked for; opening it under an id yields a
 * record whose phase and state both stand at Begin. Phase, state and requested action are separate
 * fields with separate vocabularies, and whether a migration is over is judged from its state
 * alone.
 */
#include "corveld-store/compute/migration.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(
    MigrationState,
    doc("Lifecycle state of a migration row.\n\nThe state machine is:\n\n"
        "```text begin → sync ⇄ paused │       │ │       └──→ switch → successful | failed │ "
        "└──→ aborted | failed | rolled_back ```\n\n"
        "`running` is a holding state used in legacy JSON for in-flight records that don't fit "
        "the strict phase enum; vnext writes the concrete phase but accepts `running` on read for "
        "forward compat. `unknown` catches values we don't recognise yet."),
    MEMBER(Begin, "begin"), MEMBER(Estimate, "estimate"), MEMBER(Sync, "sync"),
    MEMBER(Paused, "paused"), MEMBER(Switch, "switch"), MEMBER(Aborted, "aborted"),
    MEMBER(Rollback, "rollback"), MEMBER(Successful, "successful"), MEMBER(Failed, "failed"),
    MEMBER(Running, "running"), MEMBER(Unknown, "unknown").catch_all());

// Narrower than the state: estimating, pausing and the outcomes have no phase of their own, so a
// pause shows in the state and not here.
CORVEL_ENUM(MigrationPhase, MEMBER(Begin, "begin"), MEMBER(Sync, "sync"), MEMBER(Switch, "switch"),
            MEMBER(Unknown, "unknown").catch_all());

// An action is what was asked, a state is where the migration stands, and the wire names can
// differ by a few letters: the action is "pause" and the state "paused", the action "abort" and
// the state "aborted". "rollback" is spelled alike in both.
CORVEL_ENUM(MigrationAction, doc("Operator-initiated action against a migration record. The HTTP"),
            MEMBER(Begin, "begin"), MEMBER(Estimate, "estimate"), MEMBER(Sync, "sync"),
            MEMBER(Pause, "pause"), MEMBER(Switch, "switch"), MEMBER(Abort, "abort"),
            MEMBER(Rollback, "rollback"), MEMBER(Finalize, "finalize"),
            MEMBER(Unknown, "unknown").catch_all());

bool is_terminal(MigrationState state) {
  switch (state) {
    case MigrationState::Successful:
    case MigrationState::Failed:
    case MigrationState::Aborted:
    case MigrationState::Rollback:
      return true;
    // Running and Unknown land here too, so a record whose state name is not recognised counts as
    // in flight, not as finished. A new end state has to be listed above, or it would be taken for
    // one in flight.
    default:
      return false;
  }
}

CORVEL_RECORD(
    MigrationRecord,
    doc("```text migration/by_id/<uuid>                          JSON-encoded MigrationRecord "
        "migration/by_instance/<inst>/<inv_ts>/<uuid>    uuid bytes (history, newest-first) "
        "migration/by_source_cn/<cn>/<inv_ts>/<uuid>     uuid bytes "
        "migration/by_target_cn/<cn>/<inv_ts>/<uuid>     uuid bytes "
        "migration/active/<instance>                     uuid bytes (presence == active) "
        "migration/progress/<migration>/<seq>            JSON-encoded MigrationProgressEvent "
        "```\n\nThe active guard plus `Instance.migration_in_progress` (added in LM-5) is the "
        "cross-handler advisory lock that keeps start/stop/restart/delete from racing a "
        "migration."),
    FIELD(id), FIELD(instance_id), FIELD(tenant_id), FIELD(project_id), FIELD(source_cn),
    FIELD(target_cn).defaulted(), FIELD(saga_id).defaulted(), FIELD(phase), FIELD(state),
    FIELD(action_requested)
        .doc("Last action the operator asked for. The list of valid transitions per state is "
             "enforced by the dispatch handler; invalid combinations return 409."),
    FIELD(created_at), FIELD(started_at).defaulted(), FIELD(finished_at).defaulted(),
    FIELD(error).defaulted().doc("Populated on `Failed` / `Aborted` / `RolledBack` terminal"),
    FIELD(reserved_nics)
        .defaulted()
        .doc("NIC uuids whose `host_cn_uuid` is being moved by this migration. Tracked here for "
             "audit visibility and abort undo; the source-of-truth for current NIC location "
             "remains the `Nic` row."),
    FIELD(source_filesystem_details).defaulted(),
    FIELD(last_progress_seq)
        .defaulted()
        .doc("Cursor into the `migration/progress/<id>/<seq>` event log. Each agent progress "
             "POST CAS-increments this; the watch endpoint pages from `since=<seq>`."),
    FIELD(disallow_retry)
        .defaulted()
        .doc("Once set (typically after the switch action commits), the migration cannot be "
             "retried in either direction. Prevents accidental re-migration after a successful "
             "cutover."),
    FIELD(automatic).defaulted().doc(
        "True if the migration was triggered automatically (eg. by the rebalance / evacuate "
        "driver) rather than by an operator. Used for audit log labels and metrics."),
    FIELD(cold).defaulted().doc(
        "True for a cold migration: the guest stops and boots on the target."),
    FIELD(pause_ms).omit_empty().doc(
        "How long the guest was paused, in milliseconds: from the go of a DorvaBlock live "
        "migration to its switch to the target. `None` before the switch, and for other "
        "migrations."));

// Only seq, type and timestamp are plain values; the rest are optionals, so an event can report
// bytes without a percentage. An absent percentage means not reported, which a reader has to keep
// apart from 0.
CORVEL_RECORD(
    MigrationProgressEvent,
    doc("One progress entry appended to the per-migration event log. The agent's progress POSTs "
        "(LM-3) write one of these per phase\n\nThe shape mirrors the migration progress JSON "
        "of the legacy VM service, so that existing operators see the fields they expect."),
    FIELD(seq).doc("Monotonic per-migration sequence number. CAS-increments on each append; the "
                   "FDB key trailer matches."),
    FIELD(type).doc("Free-form type label, such as \"progress\", \"phase_transition\" or "
                    "\"end\". The legacy VM service wrote arbitrary strings here, so it stays "
                    "free text and the wire form needs no change for a new kind of event."),
    FIELD(phase), FIELD(state), FIELD(percentage), FIELD(transferred_bytes), FIELD(total_bytes),
    FIELD(eta_ms), FIELD(message), FIELD(error), FIELD(timestamp));

// The request names no target node; the record opens without one, and the id and time are handed
// to open separately.
CORVEL_RECORD(NewMigration,
              doc("Inputs to `Store::create_migration`. The handler validates the caller is "
                  "acting on a real instance + the source CN; the store fills in `id`, "
                  "`created_at`, `phase = Begin`, `state = Begin`, `last_progress_seq = 0`, and "
                  "atomically takes the `migration/active/<instance>` guard."),
              FIELD(instance_id), FIELD(tenant_id), FIELD(project_id), FIELD(source_cn),
              FIELD(action_requested), FIELD(automatic).defaulted(), FIELD(cold).defaulted());

// Stores nothing and does not look for another active migration. The request is left unchanged.
MigrationRecord NewMigration::open(const Uuid& id, Time now) const {
  // Members not named here keep the defaults of the struct: among them the target, the saga, the
  // start and finish times and the error stay empty, last_progress_seq is 0 and disallow_retry is
  // false. Designated initialisers must follow the order of declaration, so moving a member in
  // MigrationRecord means moving its line here.
  return {.id = id,
          .instance_id = instance_id,
          .tenant_id = tenant_id,
          .project_id = project_id,
          .source_cn = source_cn,
          .phase = MigrationPhase::Begin,
          .state = MigrationState::Begin,
          .action_requested = action_requested,
          .created_at = now,
          .automatic = automatic,
          .cold = cold};
}

// Names the instance and not the migration in the way, since the limit is per instance.
Error migration_already_active(const Uuid& instance_id) {
  return conflict("instance {} already has an active migration", instance_id);
}

}  // namespace corvel::store
