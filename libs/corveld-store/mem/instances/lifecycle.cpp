// The moves of an instance's lifecycle state, plain and behind a guard.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/compute/lifecycle_transition.hpp"
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

/// The migration that the instance's active entry names, when it is stored.
const MigrationRecord* active_migration(const ComputeArea& compute, const Uuid& instance_id) {
  // Two lookups are needed: the first leads from the instance to a migration id, the second from
  // that id to the record. Null therefore means either that the instance has no active entry or
  // that the migration it names is not stored.
  const auto entry = compute.active_migration_by_instance.find(instance_id);
  if (entry == compute.active_migration_by_instance.end()) return nullptr;
  return compute.migrations.find(entry->second);
}

}  // namespace

Result<Instance> MemInstances::transition_instance_lifecycle(
    const Uuid& id, std::span<const LifecycleStateKind> expected, const LifecycleState& to) {
  return frame_.change(writes("transition_instance_lifecycle"),
                       [&](Inner& inner) -> Result<Instance> {
                         Instance* instance = TRY(stored(inner.compute->instances.in_place(), id));
                         // Must come before apply_transition, which overwrites the very state that
                         // is being compared.
                         TRY(check_expected_state(*instance, expected));
                         apply_transition(*instance, to, frame_.now());
                         return *instance;
                       });
}

Result<Instance> MemInstances::transition_instance_lifecycle_guarded(
    const Uuid& id, std::span<const LifecycleStateKind> expected, const LifecycleState& to,
    const TransitionGuard& guard) {
  return frame_.change(
      writes("transition_instance_lifecycle_guarded"), [&](Inner& inner) -> Result<Instance> {
        ComputeArea& compute = *inner.compute;
        Instance* instance = TRY(stored(compute.instances.in_place(), id));
        // A guard without a standing fence gets Active, and no standing is read. With a fence, the
        // standing is that of the tenant named in the fence, not one taken from the instance.
        const StandingStatus status = guard.standing_fence
                                          ? standing_status(inner, guard.standing_fence->tenant_id)
                                          : StandingStatus::Active;
        // The guard is asked before the expected states, so a call that would fail both reports
        // the guard's reason. That text is passed as an argument to the format, so braces in it
        // are printed as they stand.
        if (auto refused = guard.refusal(*instance, status, active_migration(compute, id)))
          return conflict("{}", *refused);
        TRY(check_expected_state(*instance, expected));
        apply_transition(*instance, to, frame_.now());
        return *instance;
      });
}

}  // namespace corvel::store::mem
