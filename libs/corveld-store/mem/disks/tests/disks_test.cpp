// The disk reads and pages, the disk ledgers with their pruning, and the rollup watermark.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/disk_store.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// Builds ids that share the tag byte 0xd1 and differ by `n`. The ledger test reads `n` back from
// `bytes[15]`, so it lands in the last byte and ids sort by `n`.
Uuid id(uint8_t n) {
  return test_id(0xd1, n);
}

// The instance that owns the seeded disks. Its number comes from the same id space as the disks,
// so it is kept clear of the disk numbers used below.
const Uuid VM = id(100);

class Disks : public StoreTest {
 protected:
  // Bound once to the fixture's own store, so reads through `disks` see what `store.seed` writes
  // directly into the tables.
  DiskStore& disks = store.disks();
};

TEST_F(Disks, ReadsAndPagesOfAnInstancesDisks) {
  // Three disks belong to `VM` and a fourth to another instance, so a listing that ignored the
  // owner would show four where three are expected.
  store.seed([](Inner& inner) {
    for (uint8_t n = 1; n <= 3; ++n) {
      (void)inner.compute->disks.put(id(n), Disk{.id = id(n), .instance_id = VM});
    }
    (void)inner.compute->disks.put(id(9), Disk{.id = id(9), .instance_id = id(101)});
  });
  EXPECT_EQ(disks.get_disk(id(2)).value()->instance_id, VM);
  // An unknown disk is a successful read with no value, not an error. The outer `.value()` would
  // fail the test if it were a refusal.
  EXPECT_EQ(disks.get_disk(id(50)).value(), std::nullopt);
  EXPECT_EQ(disks.list_all_disks().value().size(), 4U);
  EXPECT_EQ(disks.list_disks_for_instance(VM).value().size(), 3U);
  EXPECT_TRUE(disks.list_disks_for_instance(id(102)).value().empty());

  // A limit of zero still yields one row: disk 1 comes back and `has_more` reports the two behind
  // it.
  const Page<Disk> first = disks.list_disks_page(VM, std::nullopt, 0).value();
  ASSERT_EQ(first.items.size(), 1U);
  EXPECT_EQ(first.items[0].id, id(1));
  EXPECT_TRUE(first.has_more);
  // The cursor is exclusive. Resuming from `first.last`, which is disk 1, leaves disks 2 and 3,
  // and a limit far above that simply ends the listing.
  const Page<Disk> rest = disks.list_disks_page(VM, first.last, 20'000).value();
  EXPECT_EQ(rest.count, 2U);
  EXPECT_FALSE(rest.has_more);
  EXPECT_EQ(disks.list_disks_page(id(102), std::nullopt, 5).value().count, 0U);
}

TEST_F(Disks, LedgersListInOrderAndPruneOnlyThoseClosedBeforeTheCutoff) {
  const Time closed = clock.now();
  store.seed([&](Inner& inner) {
    // The map key repeats the disk and class carried by the ledger, so the two must agree. A
    // ledger without `deleted` is still open.
    const auto ledger = [&](const Uuid& disk, StorageClass cls, std::optional<Time> deleted) {
      DiskLedger made{.disk_id = disk, .class_ = cls};
      made.ledger.deleted_at = deleted;
      inner.ledger->disk_ledgers.emplace(std::pair{disk, cls}, made);
    };
    // Inserted out of order on purpose, so the order seen below has to come from the key and not
    // from insertion.
    ledger(id(2), StorageClass::ReplicatedPerformance, closed);
    ledger(id(2), StorageClass::Local, std::nullopt);
    ledger(id(2), StorageClass::ReplicatedStandard, std::nullopt);
    ledger(id(1), StorageClass::Local, closed + 1s);
  });
  // Reduces each ledger to the last byte of its disk id and its class, which is enough to tell the
  // four apart.
  const auto listed = [&] {
    std::vector<std::pair<uint8_t, StorageClass>> out;
    for (const DiskLedger& l : disks.list_disk_ledgers().value())
      out.emplace_back(l.disk_id.bytes[15], l.class_);
    return out;
  };
  using enum StorageClass;
  // Ordered by disk first and by class within a disk: `Local`, then `ReplicatedStandard`, then
  // `ReplicatedPerformance`, although the last was inserted first.
  EXPECT_EQ(listed(),
            (std::vector<std::pair<uint8_t, StorageClass>>{
                {1, Local}, {2, Local}, {2, ReplicatedStandard}, {2, ReplicatedPerformance}}));

  ASSERT_TRUE(disks.prune_disk_ledgers(closed));  // closed at the cutoff: kept
  EXPECT_EQ(listed().size(), 4U);
  // The comparison is strict. Disk 2's performance ledger closed one second before this cutoff and
  // goes, while disk 1's closed exactly at it and stays.
  ASSERT_TRUE(disks.prune_disk_ledgers(closed + 1s));
  EXPECT_EQ(listed(), (std::vector<std::pair<uint8_t, StorageClass>>{
                          {1, Local}, {2, Local}, {2, ReplicatedStandard}}));
  // However late the cutoff, the two open ledgers survive, because they have no closing time to
  // compare.
  ASSERT_TRUE(disks.prune_disk_ledgers(closed + 1000h));
  EXPECT_EQ(listed(),
            (std::vector<std::pair<uint8_t, StorageClass>>{{2, Local}, {2, ReplicatedStandard}}));
}

TEST_F(Disks, ABackingMovesWhenTheCallerNamesTheCurrentOne) {
  // No backing is named, so the disk starts on the default one, which the first refusal below
  // reports as Zvol.
  const Disk disk{.id = id(1), .tenant_id = id(60), .instance_id = VM, .size_bytes = 1 << 20};
  store.seed([&](Inner& inner) {
    (void)inner.tenancy->tenants.put(id(60), Tenant{.id = id(60), .silo_id = id(61)});
    (void)inner.compute->disks.put(disk.id, disk);
    // Seeding bypasses the store's own steps, so the ledger of the starting class is filed here.
    // It is the `Local` one found after the move.
    apply_disk_ledgers(inner, disk.id, disk, VM, clock.now());
  });
  const DiskBacking block = DiskBacking::DorvaBlock{.volume = id(7)};
  // The second argument is the backing the caller believes is current. Zvol is stored and Unknown
  // was named, so the move is refused and the text gives both.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(disks.set_disk_backing(id(1), DiskBacking::Unknown{}, block)),
                       "conflict: disk " + id(1).to_string() + " backing is Zvol, not Unknown"));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(disks.set_disk_backing(id(2), DiskBacking::Zvol{}, block)),
                             "not found"));
  // Already there: given back as it is, whatever the caller expected.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(disks.set_disk_backing(id(1), block, DiskBacking::Zvol{}).value(), disk));

  // Moves the clock on, so the change of class falls at a later instant than the filing of the
  // first ledger.
  clock.sleep(1h);
  EXPECT_EQ(disks.set_disk_backing(id(1), DiskBacking::Zvol{}, block).value().backing, block);
  const std::vector<DiskLedger> ledgers = disks.list_disk_ledgers().value();
  ASSERT_EQ(ledgers.size(), 2U);  // the ledgers follow the disk to its new class
  EXPECT_EQ(ledgers[0].class_, StorageClass::Local);
  EXPECT_NE(ledgers[1].class_, StorageClass::Local);

  // The expected backing is wrong here too, yet the call succeeds because the disk already has the
  // target. Repeating a finished move is therefore harmless.
  EXPECT_EQ(store_text(disks.set_disk_backing(id(1), DiskBacking::Unknown{}, block)), "accepted");
  // Naming the same volume is not enough to match: the stored DorvaBlock and this moving variant
  // are different backings, so the whole value is compared.
  const DiskBacking moving = DiskBacking::MovingToDorvaBlock{.volume = id(7), .switching = true};
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(disks.set_disk_backing(id(1), moving, DiskBacking::Zvol{})),
                       "conflict: disk " + id(1).to_string() + " backing is DorvaBlock { volume: " +
                           id(7).to_string() + ", n: 3, tier: 1, kept_zvol: false }, not " +
                           "MovingToDorvaBlock { volume: " + id(7).to_string() +
                           ", n: 3, tier: 1, switching: true }"));
}

TEST_F(Disks, TheRollupWatermarkOnlyMovesForward) {
  const Time t = clock.now();
  EXPECT_EQ(disks.get_disk_rollup_watermark().value(), std::nullopt);
  // Each row gives the value to set and the value expected afterwards. The rows run in order
  // against one store, so each builds on the row before.
  const struct {
    std::optional<Time> set;
    std::optional<Time> stored;
  } steps[] = {{std::nullopt, std::nullopt},
               {t, t},
               {t - 1s, t},
               {std::nullopt, t},
               {t + std::chrono::nanoseconds(1), t + std::chrono::nanoseconds(1)}};
  // An older time or an empty one is accepted without error but leaves the stored mark alone:
  // after `t`, setting `t - 1s` still reads `t`. One nanosecond forward is enough to move it.
  for (const auto& step : steps) {
    ASSERT_TRUE(disks.set_disk_rollup_watermark(step.set));
    EXPECT_EQ(disks.get_disk_rollup_watermark().value(), step.stored);
  }
}

}  // namespace
}  // namespace corvel::store::mem
