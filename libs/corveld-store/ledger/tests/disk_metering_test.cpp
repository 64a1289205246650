// Disk ledgers: one per class a disk is sold as, written only when a newest size changes, closed
// when the disk goes away, and trimmed a day behind the rollup.
#include "corveld-store/ledger/disk_metering.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

constexpr uint64_t GIB = uint64_t{1} << 30;
const Uuid SILO = *Uuid::parse_hyphenated("72e3f301-8e9f-41a2-9dbe-cfd0e1f2037e");
// The fraction never shows in the expected texts, which stop at whole seconds.
const Time T = *Time::parse("2026-01-01T10:15:30.7Z");

// The id is fixed, so successive calls give later states of one disk.
Disk disk(uint64_t size, DiskBacking backing = DiskBacking::Zvol{}) {
  return {.id = *Uuid::parse_hyphenated("0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d"),
          .size_bytes = size,
          .backing = std::move(backing)};
}

std::string summary(const std::vector<DiskLedger>& ledgers) {
  std::string text;
  for (const auto& l : ledgers) {
    text += fmt::format("{}:", l.class_);
    for (const auto& s : l.ledger.sizes)
      text += fmt::format(" {}@{}", s.size_bytes / GIB, s.at.format("%H:%M:%S"));
    if (l.ledger.deleted_at)
      text += fmt::format(" deleted@{}", l.ledger.deleted_at->format("%H:%M:%S"));
    text += "; ";
  }
  return text;
}

TEST(DiskLedgers, OneLedgerPerClassWrittenOnlyWhenItsNewestSizeChanges) {
  const auto local = disk_ledgers_after({}, disk(10 * GIB), SILO, T, {});
  EXPECT_EQ(summary(local), "local: 10@10:15:30; ");
  // With no silo passed in and no open ledger to take one from, nothing is opened.
  EXPECT_TRUE(disk_ledgers_after({}, disk(10 * GIB), std::nullopt, T, {}).empty());
  EXPECT_TRUE(disk_ledgers_after(local, disk(10 * GIB), SILO, T + 1h, {}).empty());
  EXPECT_EQ(summary(disk_ledgers_after(local, disk(20 * GIB), {}, T + 1h, {})),
            "local: 10@10:15:30 20@11:15:30; ");
  // A disk still on the move is metered as local at an unchanged 10 GiB, so there is nothing to
  // write.
  EXPECT_TRUE(
      disk_ledgers_after(local, disk(10 * GIB, DiskBacking::MovingToDorvaBlock{}), {}, T + 1h, {})
          .empty());

  // A change of class touches two ledgers at one instant: the old one steps to 0 but stays open,
  // and the new one starts at the full size, so the disk is never counted twice.
  const auto moved =
      disk_ledgers_after(local, disk(10 * GIB, DiskBacking::DorvaBlock{.tier = 2}), {}, T + 1h, {});
  EXPECT_EQ(summary(moved), "local: 10@10:15:30 0@11:15:30; replicated_standard: 10@11:15:30; ");
  EXPECT_EQ(moved[1].silo_id, SILO) << "the silo of the open ledger";
  EXPECT_EQ(summary(disk_ledgers_after(local, disk(10 * GIB, DiskBacking::DorvaBlock{.tier = 1}),
                                       {}, T + 1h, {})),
            "local: 10@10:15:30 0@11:15:30; replicated_performance: 10@11:15:30; ");

  // The local ledger left at 0 is taken up again, going 10, 0, 10, instead of a second local
  // ledger being opened.
  const auto back = disk_ledgers_after(moved, disk(10 * GIB), {}, T + 2h, {});
  EXPECT_EQ(
      summary(back),
      "local: 10@10:15:30 0@11:15:30 10@12:15:30; replicated_standard: 10@11:15:30 0@12:15:30; ");
  EXPECT_EQ(metered_class(DiskBacking::Unknown{}), StorageClass::Local);

  // A ledger without steps has no newest size to compare with, so even 0 bytes counts as a change.
  DiskLedger empty{.ledger = {}};
  EXPECT_EQ(summary(disk_ledgers_after({empty}, disk(0), {}, T, {})), "local: 0@10:15:30; ");
}

TEST(DiskLedgers, ClosingAndCompaction) {
  auto standard =
      disk_ledgers_after({}, disk(5 * GIB, DiskBacking::DorvaBlock{.tier = 2}), SILO, T, {});
  auto local = disk_ledgers_after({}, disk(5 * GIB), SILO, T, {});
  auto closed = local[0];
  closed.ledger.delete_at(T);
  EXPECT_TRUE(disk_ledgers_after({closed}, std::nullopt, {}, T + 1h, {}).empty());
  // Both open ledgers are closed at the same time without a step to 0, and the one already closed
  // is left out of the result.
  EXPECT_EQ(
      summary(disk_ledgers_after({local[0], standard[0], closed}, std::nullopt, {}, T + 1h, {})),
      "local: 5@10:15:30 deleted@11:15:30; replicated_standard: 5@10:15:30 deleted@11:15:30; ");
  EXPECT_EQ(summary(disk_ledgers_after({closed}, disk(5 * GIB), SILO, T + 1h, {})),
            "local: 5@11:15:30; ")
      << "a closed ledger never counts as one of the disk's class";

  const Time w = *Time::parse("2026-01-05T00:00:00Z");
  DiskLedger history = local[0];
  // The cutoff is w - 24h. The step one second before it stays because it gives the size in force
  // at the cutoff, and only the older one goes: three steps, plus the new 4 GiB, minus one leaves
  // three.
  history.ledger.sizes = {{w - 72h, 1}, {w - 24h - 1s, 2}, {w - 1h, 3}};
  const auto compacted = disk_ledgers_after({history}, disk(4 * GIB), {}, w, w);
  ASSERT_EQ(compacted.size(), 1);
  EXPECT_EQ(compacted[0].ledger.sizes.front().at, w - 24h - 1s);
  EXPECT_EQ(compacted[0].ledger.sizes.size(), 3);
  EXPECT_EQ(record::to_json(compacted[0]).find(R"("class":"local","sizes":[)") != std::string::npos,
            true);
}

}  // namespace
}  // namespace corvel::store
