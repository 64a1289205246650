#include "corveld-store/sandbox/sandbox.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// The states in which work is under way, and so the ones that carry a `transition_deadline`. All
// others, `Unknown` among them, fall to the default and count as settled, so a new transient state
// must be added to the list by hand.
bool is_transient(SandboxState state) {
  using enum SandboxState;
  switch (state) {
    case Creating:
    case Stopping:
    case Starting:
    case Resizing:
    case Pausing:
    case Resuming:
    case Restoring:
    case Reaping:
      return true;
    default:
      return false;
  }
}

// An absent `reason` and `Unknown` differ: the first means that none is set, the second that one
// is set but not known to this build. Only the second makes `carries_unknown` true. Renaming a
// string here would turn the old name in existing rows into `Unknown`.
CORVEL_ENUM(
    SandboxStopReason,
    doc("Why a sandbox left `Ready`, or why it failed.\n\nA closed set, so the value can "
        "feed a low-cardinality column and never carries text a guest produced."),
    MEMBER(Ttl, "ttl").doc("The lifetime deadline passed."),
    MEMBER(Idle, "idle").doc("No activity for longer than the idle timeout."),
    MEMBER(TenantRequest, "tenant_request").doc("The tenant asked for it."),
    MEMBER(InstanceLost, "instance_lost").doc("The instance beside this sandbox is gone."),
    MEMBER(CreateTimeout, "create_timeout")
        .doc("The guest did not answer within the create window."),
    MEMBER(PolicyBreach, "policy_breach").doc("The guest broke an outbound policy."),
    MEMBER(OutputQuota, "output_quota")
        .doc("The guest produced more output than its quota allows."),
    MEMBER(AgentError, "agent_error").doc("The guest's agent stopped answering."),
    MEMBER(NoCompatibleNode, "no_compatible_node")
        .doc("No node could take the sandbox when it was created."),
    MEMBER(RuntimeMismatch, "runtime_mismatch")
        .doc("The node chosen for the sandbox was not ready to run one."),
    MEMBER(BuildFailed, "build_failed").doc("The node could not build the guest."),
    MEMBER(TrialExpired, "trial_expired").doc("The tenant's trial ended with no payment method."),
    MEMBER(GuestExited, "guest_exited")
        .doc("The guest's VMM ended while the sandbox ran, and nobody asked it to."),
    MEMBER(MemoryLost, "memory_lost").doc("A resume found no save to restore; the disk is kept."),
    MEMBER(Unknown, "unknown").catch_all());

// A default-built `SandboxLifecycle` holds `Delete`, so keeping the filesystem past a deadline has
// to be asked for with `Stop` or `Pause`.
CORVEL_ENUM(SandboxDeadlineAction, doc("What happens at the deadline or the idle timeout."),
            MEMBER(Delete, "delete"),
            MEMBER(Stop, "stop").doc("Halt the guest and keep its filesystem."),
            MEMBER(Pause, "pause")
                .doc("Keep memory too. Carried out as [`Self::Stop`] until a "
                     "node can save guest memory."),
            MEMBER(Unknown, "unknown").catch_all());

// The two limits run on different clocks. With an idle timeout of 600 seconds and the last
// activity at 12:00, the sandbox turns idle after 12:10, and a command at 12:05 moves that to
// 12:15. The same command leaves `deadline_at` where it was.
CORVEL_RECORD(SandboxLifecycle,
              doc("How long a sandbox lives.\n\n`deadline_at` is the absolute form of `ttl_secs`, "
                  "stamped at create and extended by connect; the sweeper indexes it. "
                  "`idle_timeout_secs` is measured against `last_activity_at`."),
              FIELD(ttl_secs).defaulted(), FIELD(idle_timeout_secs).defaulted(),
              FIELD(deadline_at).defaulted(),
              FIELD(on_deadline).defaulted().doc("What the deadline and the idle timeout do."),
              FIELD(auto_resume)
                  .defaulted()
                  .doc("Bring a paused or stopped sandbox back when a request reaches it."));

CORVEL_ENUM(CreatorStanding,
            doc("Where the creating account stands relative to the sandbox's tenant."),
            MEMBER(Member, "member").doc("An account of the tenant itself."),
            MEMBER(Operator, "operator")
                .doc("An account acting from outside the tenant. Its identity is kept for the "
                     "audit trail, never shown to the tenant."),
            MEMBER(Unknown, "unknown")
                .catch_all()
                .doc("A standing a newer build wrote. Read as [`Self::Operator`], so a rollback "
                     "never names an account the newer build chose to hide."));

// A missing `standing` and an unrecognised one go opposite ways. The missing one takes the
// default, `Member`; the unrecognised one becomes `Unknown` and is handled as `Operator`, which
// hides the account. Changing the member's default would change how the rows without the field
// read.
CORVEL_RECORD(SandboxCreator,
              doc("The credential a sandbox was created with: the account, and the API key when "
                  "one was used. The audit log records the same account, so the two never name "
                  "different people."),
              FIELD(user_id), FIELD(api_key_id).defaulted(),
              FIELD(standing).defaulted().doc(
                  "Fixed when the sandbox is created. `created_by` and this field were introduced "
                  "together, so only a pre-release build wrote a creator without one; that row "
                  "reads as a member's."));

// The row stores only `parent_id`. The kind is filled in by the default of `SandboxParentRef` when
// `tenant_view` builds one, so a second kind would need a source in the row.
CORVEL_ENUM(SandboxParentKind, doc("How a sandbox descends from its parent."),
            MEMBER(Fork, "fork"));

CORVEL_RECORD(SandboxParentRef, doc("The parent of a forked sandbox, as a tenant sees it."),
              FIELD(sandbox_id), FIELD(kind));

CORVEL_RECORD(SandboxProcessView,
              doc("The process spec as a tenant sees it. Environment values are never returned, "
                  "only their names."),
              FIELD(argv), FIELD(env_keys), FIELD(cwd));

// A type of its own rather than a filtered `Sandbox`: a field added to the row stays hidden from
// tenants until it is added both here and in `tenant_view`. The member `template_` has its
// underscore because `template` is a C++ keyword, hence the separate name.
CORVEL_RECORD(SandboxView, doc("The tenant-facing sandbox."), FIELD(id), FIELD(name),
              FIELD(tenant_id), FIELD(project_id), FIELD(state), FIELD(reason).defaulted(),
              FIELD(isolation), FIELD(template_).named("template"),
              FIELD(template_build_id).defaulted(), FIELD(process), FIELD(lifecycle),
              FIELD(parent).defaulted(), FIELD(created_at), FIELD(state_changed_at),
              FIELD(ready_at).defaulted(), FIELD(last_activity_at));

// The timestamps answer different questions and must not stand in for one another. A heartbeat at
// 12:05 on a sandbox that became `Ready` at 12:00 moves `last_activity_at` and `updated_at` to
// 12:05 and leaves `state_changed_at` at 12:00. A preview change moves `updated_at` alone.
CORVEL_RECORD(
    Sandbox, doc("The durable sandbox record."), FIELD(id), FIELD(tenant_id), FIELD(project_id),
    FIELD(name).doc("Unique within the project, like an instance name."),
    FIELD(instance_id)
        .doc("The instance that carries placement, network and quota for this "
             "sandbox. One sandbox per instance, enforced by the index."),
    FIELD(cn_uuid).defaulted().doc(
        "The node the instance was placed on, once placement ran. Denormalised so a reaper never "
        "needs the instance row to route."),
    FIELD(parent_id).defaulted().doc("The sandbox this one was forked from, when it was."),
    FIELD(spec), FIELD(lifecycle).defaulted(), FIELD(state),
    FIELD(reason).defaulted().doc(
        "Set on entry to `Stopping`, `Reaping` or `Failed`, and to `Stopped` by a start or a "
        "restore that failed; cleared on entry to `Creating`, `Starting`, `Restoring` or "
        "`Ready`."),
    FIELD(generation)
        .doc("Bumped by every write, so any transition can be pinned to the "
             "version the caller read."),
    FIELD(transition_deadline)
        .defaulted()
        .doc("Stamped [`SANDBOX_TRANSITION_DEADLINE`] ahead on entry to a transient state, kept "
             "across a same-state no-op so a repeated call cannot push its own deadline out."),
    FIELD(created_at), FIELD(updated_at),
    FIELD(state_changed_at)
        .doc("When `state` last changed value. Not `updated_at`, which every heartbeat bumps."),
    FIELD(ready_at).defaulted().doc(
        "When the guest first answered in this run. Cleared by a restart."),
    FIELD(last_activity_at).doc("Heartbeat, refreshed by every command and every session tick."),
    FIELD(preview).defaulted().doc("Port grants and the preview token."),
    FIELD(egress_domains)
        .omit_default()
        .no_schema_default()
        .doc("The domain rules its network's gateway enforces. The port rules hold the rest of "
             "the policy."),
    FIELD(labels).defaulted().doc("Stored and filterable; never interpreted."),
    FIELD(metadata).defaulted().doc("Stored and returned; never interpreted."),
    FIELD(parent_snapshot_id)
        .defaulted()
        .doc("The parent's snapshot this sandbox's disk was cloned from, when it was forked."),
    FIELD(snapshots).defaulted().doc(
        "Snapshots of the root disk, at most [`crate::MAX_SANDBOX_SNAPSHOTS`]."),
    FIELD(restore).omit_empty().doc(
        "The last restore to one of those snapshots, however it ended."),
    FIELD(created_by)
        .defaulted()
        .doc("Who asked for the sandbox. `None` on a row written before it was recorded, and on "
             "one the platform made for itself."));

bool Sandbox::carries_unknown() const {
  if (state == SandboxState::Unknown) return true;
  // Compares with the one isolation known here instead of with an unknown member, so any other
  // value counts, named or not.
  if (spec.isolation != SandboxIsolation::Microvm) return true;
  // An empty optional never equals a value, so a row without a reason passes. The same holds for
  // `failure` below, if the restore has none.
  if (reason == SandboxStopReason::Unknown) return true;
  if (restore) {
    if (restore->state == SandboxRestoreState::Unknown) return true;
    if (restore->failure == SandboxRestoreFailure::Unknown) return true;
  }
  return false;
}

// Reads the row without changing it. `created_by` is left out altogether, so no standing has to be
// examined here, and the node, the instance, the labels and the preview token are left out as
// well.
SandboxView Sandbox::tenant_view() const {
  SandboxProcessView process{.argv = spec.process.argv, .cwd = spec.process.cwd};
  process.env_keys.reserve(spec.process.env.size());
  // Copies the names only. An environment of `A=1` gives the single entry `A`, and the value never
  // enters the view.
  for (const auto& [key, value] : spec.process.env) process.env_keys.push_back(key);
  std::optional<SandboxParentRef> parent;
  if (parent_id) parent = SandboxParentRef{.sandbox_id = *parent_id};
  return {.id = id,
          .name = name,
          .tenant_id = tenant_id,
          .project_id = project_id,
          .state = state,
          .reason = reason,
          .isolation = spec.isolation,
          .template_ = spec.template_.reference(),
          .template_build_id = spec.template_.build_id,
          .process = std::move(process),
          .lifecycle = lifecycle,
          .parent = parent,
          .created_at = created_at,
          .state_changed_at = state_changed_at,
          .ready_at = ready_at,
          .last_activity_at = last_activity_at};
}

}  // namespace corvel::store
