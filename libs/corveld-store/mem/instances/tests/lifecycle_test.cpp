// The moves of an instance's lifecycle state: the expected states, the stamps, and each check of
// the guarded move in its order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/migration_store.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/instance_fixture.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;
using Kind = LifecycleStateKind;

Uuid id(uint8_t n) {
  return test_id(0x1c, n);
}

// Every case uses this one id, so the loop in the guard test can clear the previous case's
// migration by erasing a single key.
const Uuid MIGRATION = id(20);

class Lifecycle : public RunningInstanceTest {
 protected:
  // Writes the record and its index entry straight into the state, so a case can choose
  // `created_at` and `target` freely. A terminal state writes the record alone and leaves any
  // entry already in the index where it is, so callers start from a cleared index.
  void seed_migration(MigrationState state, Time created_at, std::optional<Uuid> target) {
    store.seed([&](Inner& inner) {
      (void)inner.compute->migrations.put(MIGRATION, MigrationRecord{.id = MIGRATION,
                                                                     .instance_id = VM,
                                                                     .target_cn = target,
                                                                     .state = state,
                                                                     .created_at = created_at});
      // As the store keeps it: only a migration in flight holds the instance's entry.
      if (!is_terminal(state))
        inner.compute->active_migration_by_instance.insert_or_assign(VM, MIGRATION);
    });
  }

  // Reads back through the store's public call, so comparing this with the instance a move
  // returned shows that the answer is what was stored.
  Instance current() { return instances.get_instance(VM).value(); }
};

// The clock moves one second before the moves, so with a start at t the four calls run at t+1,
// t+2, t+3 and t+3. The state stamp should then read none, t+2, t+2 and t+3.
TEST_F(Lifecycle, AMoveStampsTheStateTimeOnlyWhenTheValueChanges) {
  const std::vector<Kind> running{Kind::Running};
  clock.sleep(1s);
  const Instance same =
      instances.transition_instance_lifecycle(VM, running, LifecycleState::Running{}).value();
  // Running to Running is accepted and counts as a write, so `updated_at` moves even though the
  // state's own stamp does not.
  EXPECT_EQ(same.updated_at, clock.now());
  EXPECT_EQ(same.time_state_updated, std::nullopt);  // an old record keeps none until a change

  clock.sleep(1s);
  const Instance failed =
      instances.transition_instance_lifecycle(VM, running, LifecycleState::Failed{.reason = "disk"})
          .value();
  EXPECT_EQ(failed.time_state_updated, clock.now());

  // A failed state is matched by its kind whatever its reason; another reason is another value.
  const std::vector<Kind> failures{Kind::Failed};
  // Without this step the kept stamp and a fresh one would be the same time, and the next two
  // expectations could not tell "disk" to "disk" from "disk" to "net".
  clock.sleep(1s);
  EXPECT_EQ(
      instances
          .transition_instance_lifecycle(VM, failures, LifecycleState::Failed{.reason = "disk"})
          .value()
          .time_state_updated,
      failed.time_state_updated);
  EXPECT_EQ(
      instances.transition_instance_lifecycle(VM, failures, LifecycleState::Failed{.reason = "net"})
          .value()
          .time_state_updated,
      clock.now());
}

TEST_F(Lifecycle, AnUnexpectedStateIsRefused) {
  const std::string prefix = "conflict: instance " + VM.to_string() + " is in Running; ";
  // An empty list of expected states matches nothing and is refused; it does not mean that every
  // state will do. The refusal names the states in the order the caller gave them, not in the
  // order of the enum or the alphabet.
  const struct {
    std::vector<Kind> expected;
    std::string refusal;
  } cases[] = {
      {{}, prefix + "expected one of []"},
      {{Kind::Stopped, Kind::Failed}, prefix + "expected one of [Stopped, Failed]"},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(instances.transition_instance_lifecycle(
                                          VM, c.expected, LifecycleState::Stopping{})),
                                      c.refusal));
  }
  // A missing instance has no state to report, so the answer is the bare "not found" even though
  // the expected list names a valid state.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(instances.transition_instance_lifecycle(
                           id(9), std::vector<Kind>{Kind::Running}, LifecycleState::Stopping{})),
                       "not found"));
}

TEST_F(Lifecycle, TheGuardsChecksInTheirOrder) {
  // The clock stands still during this test, so the migration's creation time and the cutoffs
  // built from this value differ by exactly what each case adds.
  const Time created = clock.now();
  const std::string vm = VM.to_string();
  const std::string not_placed = "conflict: instance " + vm + " is not placed on ";
  // One text covers both ways a fence can fail: the fence names a tenant that does not own the
  // instance, or the tenant's status is no longer the one the fence recorded.
  const std::string fence = "conflict: instance " + vm + ": tenant standing moved past the fence";
  const std::string migrating =
      "conflict: instance " + vm + " has migration " + MIGRATION.to_string() + " in progress";
  const std::string unexpected =
      "conflict: instance " + vm + " is in Running; expected one of [Stopped]";

  struct Case {
    const char* what;
    // Runs after the loop's common seed, so it can override the placement on SOURCE or add to it.
    // An empty one keeps that seed as it is.
    std::function<void()> arrange;
    // Fields a case leaves out keep their defaults. The default guard still refuses a migration in
    // progress, so a case must set `enforced` to false to pass one without an exemption.
    TransitionGuard guard;
    std::vector<Kind> expected;
    std::string refusal;  // "accepted" for a move
  };
  const auto paused = [&] { seed_migration(MigrationState::Paused, created, TARGET); };
  const std::vector<Kind> running{Kind::Running};
  // In "placement before state" two checks would refuse, since the VM is Running on SOURCE while
  // TARGET and Stopped are asked for, and the placement answer wins. The cutoff is strict: a
  // migration created exactly at it still blocks, and a cutoff one nanosecond later lets the move
  // through. `exempt_cn` helps only once the instance is placed on that node, so naming TARGET
  // while the VM is still on SOURCE changes nothing.
  const Case cases[] = {
      {"not placed yet",
       [&] { seed_instance(VM, LifecycleState::Running{}, std::nullopt); },
       {.placed_on = SOURCE},
       running,
       not_placed + SOURCE.to_string()},
      {"placement before state",
       [] {},
       {.placed_on = TARGET},
       {Kind::Stopped},
       not_placed + TARGET.to_string()},
      {"placed where named", [] {}, {.placed_on = SOURCE}, running, "accepted"},
      {"a fence of another tenant",
       [] {},
       {.standing_fence = StandingFence{id(3), StandingStatus::Active}},
       running,
       fence},
      {"no standing reads as active",
       [] {},
       {.standing_fence = StandingFence{TENANT, StandingStatus::Active}},
       running,
       "accepted"},
      {"a standing that moved",
       [&] {
         // The fence recorded Active and the row now says Suspended, so the two disagree. With no
         // row at all, as in the case before, the same fence holds.
         store.seed([&](Inner& inner) {
           (void)inner.tenancy->tenant_standings.put(
               TENANT, TenantStanding{.tenant_id = TENANT, .status = StandingStatus::Suspended});
         });
       },
       {.standing_fence = StandingFence{TENANT, StandingStatus::Active}},
       running,
       fence},
      {"a paused migration", paused, {}, running, migrating},
      {"a migration not refused", paused, {.migration = {.enforced = false}}, running, "accepted"},
      {"a finished migration",
       [&] { seed_migration(MigrationState::Successful, created, TARGET); },
       {},
       running,
       "accepted"},
      {"created at the cutoff",
       paused,
       {.migration = {.migration_cutoff = created}},
       running,
       migrating},
      {"created before the cutoff",
       paused,
       {.migration = {.migration_cutoff = created + std::chrono::nanoseconds(1)}},
       running,
       "accepted"},
      {"cut over, still on the source",
       paused,
       {.migration = {.exempt_cn = TARGET}},
       running,
       migrating},
      {"cut over and on the target",
       [&] {
         paused();
         // The loop has already put the VM on SOURCE; this second seed places it on TARGET, the
         // node that the exemption names.
         seed_instance(VM, LifecycleState::Running{}, TARGET);
       },
       {.migration = {.exempt_cn = TARGET}},
       running,
       "accepted"},
      {"a migration ended through the store",
       [&] {
         // Here the index entry exists first, unlike in the "finished" case, which never had one.
         // The move is accepted only if `put_migration` with a terminal state is enough to release
         // the instance.
         paused();
         MigrationRecord ended = store.migrations().get_migration(MIGRATION).value();
         ended.state = MigrationState::Aborted;
         ASSERT_TRUE(store.migrations().put_migration(ended));
       },
       {},
       running,
       "accepted"},
      {"the state last", [] {}, {}, {Kind::Stopped}, unexpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one store and run in sequence, so a migration, index entry or standing left
    // by one would decide the next.
    store.seed([](Inner& inner) {
      inner.compute->migrations.erase(MIGRATION);
      inner.compute->active_migration_by_instance.clear();
      inner.tenancy->tenant_standings.erase(TENANT);
    });
    seed_instance(VM, LifecycleState::Running{}, SOURCE);
    c.arrange();
    // Taken after the arranging, so the comparison below sees only what the guarded move itself
    // did.
    const Inner before = store.snapshot();
    const auto moved = instances.transition_instance_lifecycle_guarded(
        VM, c.expected, LifecycleState::Stopping{}, c.guard);
    // A successful result reads as "accepted", which lets one comparison serve both outcomes and
    // catches a move that passed where a refusal was due.
    EXPECT_EQ(store_text(moved), c.refusal);
    if (moved) {
      EXPECT_EQ(kind_of(moved->state), Kind::Stopping);
      EXPECT_EQ(current(), *moved);
    } else {
      // A refusal must leave the whole state as it was, including stamps and indexes, not just the
      // instance's lifecycle state.
      EXPECT_TRUE(store.snapshot() == before);
    }
  }
}

}  // namespace
}  // namespace corvel::store::mem
