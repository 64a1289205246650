// The compute routines other families call under their lock: the disk ledgers after a disk event,
// and the opening of a migration under the one-active guard.
#include <gtest/gtest.h>

#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/migrations/create_migration.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

const Uuid SILO = Uuid::parse("51000000-0000-4000-8000-000000000001").value();
const Uuid TENANT = Uuid::parse("7e000000-0000-4000-8000-000000000001").value();
const Uuid INSTANCE = Uuid::parse("1a000000-0000-4000-8000-000000000001").value();
const Uuid DISK = Uuid::parse("d1000000-0000-4000-8000-000000000001").value();
const Uuid OTHER_DISK = Uuid::parse("d1000000-0000-4000-8000-000000000002").value();
const Time T0 = Time::from_unix(1'700'000'000);

// No storage class is set here, yet the tests find this disk's ledger under `StorageClass::Local`,
// so the expected map keys depend on the class a `Disk` has by default.
Disk disk_of(uint64_t size) {
  return {.id = DISK, .tenant_id = TENANT, .instance_id = INSTANCE, .size_bytes = size};
}

class ComputeRoutines : public StoreTest {
 protected:
  void SetUp() override {
    // Only the tenant gets a row. The ledger routine can find the silo through it, while
    // `INSTANCE` stays a bare id that is passed as an argument and never stored.
    store.seed([](Inner& inner) {
      (void)inner.tenancy->tenants.put(TENANT, {.id = TENANT, .silo_id = SILO, .name = "t"});
    });
  }
  // Returns the map by value from a fresh snapshot, so two calls with a seed between them show the
  // state before and after it.
  std::map<std::pair<Uuid, StorageClass>, DiskLedger> ledgers() {
    return store.snapshot().ledger->disk_ledgers;
  }
};

TEST_F(ComputeRoutines, DiskLedgersOpenGrowAndCloseWithTheirDisk) {
  // No ledger and no instance: nothing is opened.
  store.seed([](Inner& inner) { apply_disk_ledgers(inner, DISK, disk_of(10), std::nullopt, T0); });
  EXPECT_TRUE(ledgers().empty());

  // With its instance, the disk's class gets its first ledger under the tenant's silo.
  store.seed([](Inner& inner) { apply_disk_ledgers(inner, DISK, disk_of(10), INSTANCE, T0); });
  ASSERT_EQ(ledgers().size(), 1U);
  // Copied out of a temporary map, and kept to be compared with the ledger after a later event
  // that should change nothing.
  const DiskLedger opened = ledgers().begin()->second;
  EXPECT_EQ(opened.silo_id, SILO);
  EXPECT_EQ(opened.ledger.sizes.back().size_bytes, 10U);

  // The same size rewrites nothing; a growth appends; another disk's ledgers are untouched.
  store.seed([](Inner& inner) {
    // This call passes an instance because the other disk has no ledger yet. The next one can pass
    // none, since the ledger of `DISK` is already open, and its time is an hour later so that a
    // rewrite would show as a difference from `opened`.
    apply_disk_ledgers(inner, OTHER_DISK, Disk{.id = OTHER_DISK, .tenant_id = TENANT}, INSTANCE,
                       T0);
    apply_disk_ledgers(inner, DISK, disk_of(10), std::nullopt, T0 + std::chrono::hours(1));
  });
  EXPECT_EQ(ledgers().at({DISK, StorageClass::Local}), opened);
  store.seed([](Inner& inner) {
    // Growth from 10 to 20 bytes comes first, then an absent disk closes the ledger. The order
    // matters: the checks below expect the closed ledger to end with the size 20.
    apply_disk_ledgers(inner, DISK, disk_of(20), std::nullopt, T0 + std::chrono::hours(2));
    apply_disk_ledgers(inner, DISK, std::nullopt, std::nullopt, T0 + std::chrono::hours(3));
  });
  const auto after = ledgers();
  // Closing sets `deleted_at` and keeps the entry, so the closed ledger and the other disk's open
  // one make two.
  EXPECT_EQ(after.size(), 2U);
  EXPECT_EQ(after.at({DISK, StorageClass::Local}).ledger.sizes.back().size_bytes, 20U);
  EXPECT_TRUE(after.at({DISK, StorageClass::Local}).ledger.deleted_at);
  EXPECT_FALSE(after.at({OTHER_DISK, StorageClass::Local}).ledger.deleted_at);
}

TEST_F(ComputeRoutines, AnInstanceHasOneActiveMigration) {
  const Uuid first = Uuid::parse("aa000000-0000-4000-8000-000000000001").value();
  const Uuid second = Uuid::parse("aa000000-0000-4000-8000-000000000002").value();
  const NewMigration request{.instance_id = INSTANCE, .tenant_id = TENANT, .cold = true};
  store.seed([&](Inner& inner) {
    const MigrationRecord opened = create_migration_locked(inner, request, first, T0).value();
    EXPECT_EQ(opened.state, MigrationState::Begin);
    EXPECT_EQ(opened.phase, MigrationPhase::Begin);
    EXPECT_EQ(opened.last_progress_seq, 0U);
    EXPECT_FALSE(opened.target_cn);
    EXPECT_TRUE(opened.cold);
    EXPECT_EQ(opened.created_at, T0);
  });
  // The whole state is kept, not just the migration maps, so that a refused call which had written
  // a record or moved the guard before failing would be caught.
  const Inner before = store.snapshot();
  store.seed([&](Inner& inner) {
    EXPECT_EQ(store_text(create_migration_locked(inner, request, second, T0)),
              fmt::format("conflict: instance {} already has an active migration", INSTANCE));
  });
  EXPECT_TRUE(store.snapshot() == before);

  // Once the guard is released, the instance may migrate again.
  store.seed([&](Inner& inner) {
    // Only the guard entry goes; the first migration's record stays, still in its opening state.
    // The second call succeeding shows that the guard map decides, not the stored records, and the
    // old record plus the new one give the count of 2.
    inner.compute->active_migration_by_instance.erase(INSTANCE);
    EXPECT_TRUE(create_migration_locked(inner, request, second, T0));
    EXPECT_EQ(inner.compute->active_migration_by_instance.at(INSTANCE), second);
    EXPECT_EQ(inner.compute->migrations.size(), 2U);
  });
}

}  // namespace
}  // namespace corvel::store::mem
