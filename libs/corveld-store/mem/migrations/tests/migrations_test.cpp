// The migration records through the store: the active entry that creation takes and terminal
// writes release, the whole-record compare-and-set, the listings and the progress log.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/migration_store.hpp"
#include "corveld-store/mem/tests/instance_fixture.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// The numbers keep roles apart: 2 is a second instance, 20 and 21 are tenant and project, 30 to 41
// are instances used without being seeded here, and 95 to 99 are migrations never created.
Uuid id(uint8_t n) {
  return test_id(0x4d, n);
}

const Uuid OTHER_VM = id(2);

// Gives each test two running instances on SOURCE, VM from the base set-up and OTHER_VM added
// here, so one can hold an active migration while the other is free.
class Migrations : public RunningInstanceTest {
 protected:
  void SetUp() override {
    RunningInstanceTest::SetUp();
    seed_instance(OTHER_VM, LifecycleState::Running{}, SOURCE);
  }

  // The defaults make a request that create_migration_for_running accepts; a test changes the
  // instance or the source to break one condition.
  NewMigration request(const Uuid& vm = VM, const Uuid& source = SOURCE) {
    return {.instance_id = vm, .tenant_id = id(20), .project_id = id(21), .source_cn = source};
  }

  // Reads the record back, so a test compares with what the store holds and not with the copy a
  // write returned.
  MigrationRecord stored(const Uuid& migration) {
    return migrations.get_migration(migration).value();
  }

  MigrationStore& migrations = store.migrations();
};

TEST_F(Migrations, OneActiveMigrationAnInstanceUntilATerminalWrite) {
  const MigrationRecord first = migrations.create_migration_for_running(request()).value();
  EXPECT_EQ(first.phase, MigrationPhase::Begin);
  EXPECT_EQ(first.state, MigrationState::Begin);
  EXPECT_EQ(first.last_progress_seq, 0U);
  // The time comes from the test clock, so it can be compared exactly.
  EXPECT_EQ(first.created_at, clock.now());
  EXPECT_EQ(first.target_cn, std::nullopt);
  EXPECT_EQ(first.tenant_id, id(20));

  const std::string active =
      "conflict: instance " + VM.to_string() + " already has an active migration";
  // Both ways of creating end in create_migration_locked, so they refuse with the same text. The
  // wrapper checks that the refusal left the store as it was.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(migrations.create_migration(request())), active));
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(migrations.create_migration_for_running(request())), active));
  // Entries are kept per instance, so the one VM holds does not block OTHER_VM.
  EXPECT_TRUE(migrations.create_migration(request(OTHER_VM)));

  MigrationRecord paused = first;
  paused.state = MigrationState::Paused;
  // Paused is not terminal, so the swap keeps the entry and the active migration reads as the new
  // record.
  ASSERT_TRUE(migrations.cas_migration(first, paused));
  EXPECT_EQ(migrations.get_active_migration(VM).value(), paused);

  MigrationRecord done = paused;
  done.state = MigrationState::Successful;
  // The expected record is now `paused`: after the first swap, `first` no longer equals what is
  // stored.
  ASSERT_TRUE(migrations.cas_migration(paused, done));
  EXPECT_EQ(migrations.get_active_migration(VM).value(), std::nullopt);
  // get_active_migration would also answer none for an entry left on a terminal record, so only a
  // look into the map shows that the entry was erased.
  store.inspect([&](const Inner& inner) {
    EXPECT_FALSE(inner.compute->active_migration_by_instance.contains(VM));
  });
  EXPECT_TRUE(migrations.create_migration_for_running(request()));
}

TEST_F(Migrations, ACreationForAnInstanceNotRunningOnTheSourceIsRefused) {
  // Only the state is changed and the host stays SOURCE, so the refusal for OTHER_VM comes from
  // the state alone.
  store.seed([&](Inner& inner) {
    (void)inner.compute->instances.modify(OTHER_VM,
                                          [](Instance& i) { i.state = LifecycleState::Stopped{}; });
  });
  const auto not_running = [](const Uuid& vm, const Uuid& cn) {
    return "conflict: instance " + vm.to_string() + " is not running on " + cn.to_string();
  };
  // The first case fails on state, the second on host, and the third reaches neither test because
  // id(3) names no instance.
  const struct {
    NewMigration request;
    std::string refusal;
  } cases[] = {
      {request(OTHER_VM), not_running(OTHER_VM, SOURCE)},
      {request(VM, TARGET), not_running(VM, TARGET)},
      {request(id(3)), "not found"},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(migrations.create_migration_for_running(c.request)), c.refusal));
  }
}

TEST_F(Migrations, AnEntryLeftOnATerminalMigrationIsNoActiveMigration) {
  const MigrationRecord first = migrations.create_migration(request()).value();
  // Seeding changes the record without cas_migration or put_migration, so nothing releases the
  // entry and it stays on a terminal migration.
  store.seed([&](Inner& inner) {
    (void)inner.compute->migrations.modify(
        first.id, [](MigrationRecord& m) { m.state = MigrationState::Successful; });
  });
  EXPECT_EQ(migrations.get_active_migration(VM).value(), std::nullopt);
  // Here there is no entry at all, the other way get_active_migration comes to none.
  EXPECT_EQ(migrations.get_active_migration(OTHER_VM).value(), std::nullopt);
  // The entry still holds the instance: a creation is refused until a write releases it.
  EXPECT_FALSE(migrations.create_migration(request()));
}

TEST_F(Migrations, CompareAndSetRefusals) {
  const MigrationRecord mine = migrations.create_migration(request()).value();
  const MigrationRecord theirs = migrations.create_migration(request(OTHER_VM)).value();
  // The event raises the stored last_progress_seq from 0 to 1. `mine` is now stale, while
  // `current`, read afterwards, matches the store.
  ASSERT_TRUE(migrations.append_migration_progress(mine.id, {.type = "progress"}));
  const MigrationRecord current = stored(mine.id);

  MigrationRecord renumbered = current;
  renumbered.id = id(99);
  MigrationRecord moved = current;  // onto the other instance, still in flight
  moved.instance_id = OTHER_VM;
  moved.state = MigrationState::Sync;
  MigrationRecord never = current;
  // No record has this id, so the lookup ends in not found before anything is compared.
  never.id = id(98);

  const std::string changed =
      "conflict: migration " + mine.id.to_string() + " changed since it was read";
  // Each row trips one check of cas_migration: a stale record, a changed id, a missing record, and
  // an entry held by another migration.
  const struct {
    MigrationRecord expected;
    MigrationRecord next;
    std::string refusal;
  } cases[] = {
      {mine, current, changed},  // read before the progress event
      {current, renumbered, changed},
      {never, never, "not found"},
      {current, moved,
       "conflict: instance " + OTHER_VM.to_string() + " has migration " + theirs.id.to_string() +
           " in progress"},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(
        store, EXPECT_EQ(store_text(migrations.cas_migration(c.expected, c.next)), c.refusal));
  }

  // The same move in a terminal state is written and leaves the other migration's entry.
  moved.state = MigrationState::Failed;
  // A terminal `next` passes the in-progress check and takes no entry. The release looks under VM,
  // the instance of the stored record, so the entry of `theirs` is not touched.
  ASSERT_TRUE(migrations.cas_migration(current, moved));
  EXPECT_EQ(migrations.get_active_migration(OTHER_VM).value(), theirs);
  // and gives up the entry it held under its old instance, which may start another.
  EXPECT_EQ(migrations.get_active_migration(VM).value(), std::nullopt);
  EXPECT_TRUE(migrations.create_migration(request()));
}

TEST_F(Migrations, AMigrationMovedInFlightLeavesNoEntryUnderItsOldInstance) {
  // Neither instance is seeded here, which create_migration allows because it never reads the
  // instance.
  const Uuid from = id(40), to = id(41);
  for (const std::string write : {"cas", "put"}) {
    // The first round leaves an entry under `from`, which would refuse the creation in the second
    // round.
    store.seed([&](Inner& inner) { inner.compute->active_migration_by_instance.clear(); });
    const MigrationRecord record = migrations.create_migration(request(from)).value();
    MigrationRecord moved = record;
    moved.instance_id = to;
    moved.state = MigrationState::Sync;
    // Both writes store the same moved record; only the compare-and-set also needs the one it
    // replaces.
    ASSERT_TRUE(write == "cas" ? migrations.cas_migration(record, moved)
                               : migrations.put_migration(moved))
        << write;
    EXPECT_EQ(migrations.get_active_migration(from).value(), std::nullopt) << write;
    // A compare-and-set takes the new instance's free entry; a put never takes one.
    EXPECT_EQ(migrations.get_active_migration(to).value(),
              write == "cas" ? std::optional(moved) : std::nullopt)
        << write;
    // Creation looks at the entry itself and not at the record behind it, so success shows that
    // the old entry is gone from the map.
    EXPECT_TRUE(migrations.create_migration(request(from))) << write;
  }
}

TEST_F(Migrations, PutReleasesTheEntryItHoldsAndNeverTakesOne) {
  const MigrationRecord record = migrations.create_migration(request()).value();
  MigrationRecord missing = record;
  missing.id = id(97);
  // A put replaces a record that exists and does not add one, so an unknown id is refused.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(migrations.put_migration(missing)), "not found"));

  MigrationRecord aborted = record;
  aborted.state = MigrationState::Aborted;
  aborted.error = "operator abort";
  // The terminal state makes the put release the entry that creation took.
  ASSERT_TRUE(migrations.put_migration(aborted));
  EXPECT_EQ(stored(record.id), aborted);
  EXPECT_EQ(migrations.get_active_migration(VM).value(), std::nullopt);

  MigrationRecord again = aborted;
  again.state = MigrationState::Sync;
  // A put does not compare states, so an aborted migration can be written back in flight. It then
  // runs without an active entry.
  ASSERT_TRUE(migrations.put_migration(again));
  EXPECT_EQ(migrations.get_active_migration(VM).value(), std::nullopt);
  // A compare-and-set of a record in flight takes the free entry.
  ASSERT_TRUE(migrations.cas_migration(again, again));
  // The swap wrote a record equal to the stored one, so the entry is all that it changed.
  EXPECT_EQ(migrations.get_active_migration(VM).value(), again);
}

TEST_F(Migrations, ListingsAndPages) {
  const Uuid a = migrations.create_migration(request(id(30))).value().id;
  const Uuid b = migrations.create_migration(request(id(31))).value().id;
  // Makes c one second newer than a and b, which share a creation time.
  clock.sleep(1s);
  // The migration a still holds the entry of id(30), which c needs. Clearing the entries leaves
  // the records in place.
  store.seed([&](Inner& inner) { inner.compute->active_migration_by_instance.clear(); });
  const Uuid c = migrations.create_migration(request(id(30))).value().id;

  const auto ids = [](const std::vector<MigrationRecord>& records) {
    std::vector<Uuid> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
  };
  // Newest first; a and b were made at one instant, the greater id first.
  std::vector<Uuid> same_time{a, b};
  // The store draws the ids, so the test has to work out which of a and b is the greater.
  std::ranges::sort(same_time, [](const Uuid& x, const Uuid& y) { return y < x; });
  const std::vector<Uuid> all{c, same_time[0], same_time[1]};
  EXPECT_EQ(ids(migrations.list_migrations(std::nullopt, 10).value()), all);
  EXPECT_TRUE(migrations.list_migrations(std::nullopt, 0).value().empty());
  // The cursor is the oldest record, so nothing follows it.
  EXPECT_TRUE(migrations.list_migrations(all.back(), 10).value().empty());
  // No migration has the id 96, and an unknown cursor starts again from the newest.
  EXPECT_EQ(ids(migrations.list_migrations(id(96), 2).value()),
            (std::vector<Uuid>{all[0], all[1]}));
  // The cursor's own record is left out: after all[0], a limit of 1 gives all[1].
  EXPECT_EQ(ids(migrations.list_migrations(all[0], 1).value()), (std::vector<Uuid>{all[1]}));

  // Pages run in id order whatever the age, so the expected order is sorted afresh.
  std::vector<Uuid> by_id{a, b, c};
  std::ranges::sort(by_id);
  const Page<MigrationRecord> first = migrations.list_migrations_page(std::nullopt, 2).value();
  EXPECT_EQ(ids(first.items), (std::vector<Uuid>{by_id[0], by_id[1]}));
  EXPECT_EQ(first.last, by_id[1]);
  EXPECT_TRUE(first.has_more);
  // `last` of one page is the cursor of the next: the first ends at by_id[1], which leaves one
  // record for this page.
  const Page<MigrationRecord> second = migrations.list_migrations_page(first.last, 2).value();
  EXPECT_EQ(ids(second.items), (std::vector<Uuid>{by_id[2]}));
  EXPECT_FALSE(second.has_more);
  const Page<MigrationRecord> past = migrations.list_migrations_page(second.last, 2).value();
  // A page past the end is empty and has no `last`, so it gives no cursor to continue from.
  EXPECT_EQ(past.count, 0U);
  EXPECT_EQ(past.last, std::nullopt);
  // A page limit of 0 still gives one record, whereas list_migrations with 0 gives none.
  EXPECT_EQ(migrations.list_migrations_page(std::nullopt, 0).value().count, 1U);

  // c comes first as the newer; b belongs to id(31) and is left out.
  EXPECT_EQ(ids(migrations.list_migrations_for_instance(id(30)).value()),
            (std::vector<Uuid>{c, a}));
  EXPECT_TRUE(migrations.list_migrations_for_instance(id(32)).value().empty());
}

TEST_F(Migrations, TheProgressLogNumbersItsEvents) {
  const Uuid migration = migrations.create_migration(request()).value().id;
  // A migration without events gives an empty list, unlike the unknown migration further down,
  // which is not found.
  EXPECT_TRUE(migrations.list_migration_progress(migration, 0, 10).value().empty());
  for (const char* type : {"progress", "phase_transition", "end"}) {
    // The 99 passed in is ignored: the three events come back as 1, 2 and 3.
    const MigrationProgressEvent event =
        migrations.append_migration_progress(migration, {.seq = 99, .type = type}).value();
    EXPECT_EQ(event.seq, stored(migration).last_progress_seq);
  }
  EXPECT_EQ(stored(migration).last_progress_seq, 3U);

  const auto seqs = [&](uint64_t since, uint64_t limit) {
    std::vector<uint64_t> out;
    for (const auto& e : migrations.list_migration_progress(migration, since, limit).value())
      out.push_back(e.seq);
    return out;
  };
  EXPECT_EQ(seqs(0, 10), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(seqs(1, 10), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(seqs(1, 1), (std::vector<uint64_t>{2}));
  // The limit is tested before an event is added, so 0 returns nothing even with events waiting.
  EXPECT_TRUE(seqs(0, 0).empty());

  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(migrations.append_migration_progress(id(95), {})), "not found"));
  EXPECT_EQ(store_text(migrations.list_migration_progress(id(95), 0, 1)), "not found");

  // The counter is set straight to its ceiling, which appending could not reach in a test.
  store.seed([&](Inner& inner) {
    inner.compute->migrations.in_place().at(migration).last_progress_seq = UINT64_MAX;
  });
  // At the maximum the number repeats instead of wrapping to 0.
  EXPECT_EQ(migrations.append_migration_progress(migration, {}).value().seq, UINT64_MAX);
}

TEST_F(Migrations, ArmedFaultsFailExactlyTheNextCallOfTheirOperation) {
  const MigrationRecord record = migrations.create_migration(request()).value();
  // Armed for one call, so the second read of the same record succeeds.
  store.fail_next("get_migration", 1);
  EXPECT_EQ(store_text(migrations.get_migration(record.id)),
            "store backend error: injected fault in get_migration");
  EXPECT_TRUE(migrations.get_migration(record.id));

  MigrationRecord next = record;
  next.state = MigrationState::Sync;
  store.fail_next("put_migration", 1);
  store.not_found_next("cas_migration", 1);
  // The two operations are armed together, and each meets its own refusal: a backend error for the
  // put, not found for the swap.
  EXPECT_UNCHANGED(store, EXPECT_FALSE(migrations.put_migration(next)));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(migrations.cas_migration(record, next)), "not found"));

  // An instance read armed to fail fails the next read of one and nothing else.
  store.fail_next("get_instance", 1);
  ASSERT_TRUE(migrations.create_migration_for_running(request(OTHER_VM)));
  // create_migration_for_running read its instance straight from the map, not through
  // get_instance, so the armed failure is still waiting for this call.
  EXPECT_FALSE(store.instances().get_instance(VM));
  EXPECT_TRUE(store.instances().get_instance(VM));

  // Operations outside the hooked table consult nothing.
  store.fail_next("create_migration", 5);
  store.fail_next("list_migrations", 5);
  EXPECT_TRUE(migrations.list_migrations(std::nullopt, 5));
}

}  // namespace
}  // namespace corvel::store::mem
