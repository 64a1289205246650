// The size ledger: its edges one by one, and its hourly byte-seconds against a brute-force model
// over thousands of random ledgers, whose resizes collapse as they go.
#include "corveld-store/ledger/size_ledger.hpp"

#include <random>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {
namespace {

// Midnight UTC falls on a multiple of 3600 (1,767,225,600 = 490,896 * 3600), so `at(9, 0)` is a
// true hour edge and prints as 09:00:00.
const Time DAY = Time::from_unix(1'767'225'600);  // 2026-01-01T00:00:00Z

Time at(int hours, int minutes, int seconds = 0, int64_t nanos = 0) {
  return Time::from_unix(DAY.unix_seconds() + hours * 3600 + minutes * 60 + seconds, nanos);
}

// Prints whole seconds and ends each step with a space, which is why the expected strings end in
// one. A fraction of a second would not show here.
std::string steps_of(const SizeLedger& ledger) {
  std::string text;
  for (const auto& step : ledger.sizes)
    text += fmt::format("{}={} ", step.at.format("%H:%M:%S"), step.size_bytes);
  return text;
}

TEST(SizeLedger, EmptyLedgersAndHourEdges) {
  SizeLedger empty;
  EXPECT_EQ(empty.first_hour(), std::nullopt);
  EXPECT_FALSE(empty.overlaps_hour(at(9, 0)));
  EXPECT_EQ(empty.hour_byte_seconds(at(9, 0)), 0);
  empty.compact(at(9, 0));
  EXPECT_TRUE(empty.sizes.empty());

  // A start is cut down to its whole second, so 12:34:56.789 is stored as 12:34:56, and its first
  // hour is 12:00.
  const auto started = SizeLedger::starting(7, at(12, 34, 56, 789'000'000));
  EXPECT_EQ(started.sizes.front().at, at(12, 34, 56));
  EXPECT_EQ(started.first_hour(), at(12, 0));

  // An hour includes its start and excludes its end: a ledger starting at 10:00 misses the 9:00
  // hour, while one starting a nanosecond earlier touches it. Size zero still overlaps the hour
  // but bills nothing.
  EXPECT_FALSE(SizeLedger::starting(1, at(10, 0)).overlaps_hour(at(9, 0)));
  EXPECT_TRUE(SizeLedger::starting(1, at(10, 0) - 1ns).overlaps_hour(at(9, 0)));
  EXPECT_TRUE(SizeLedger::starting(0, at(9, 10)).overlaps_hour(at(9, 0)));
  EXPECT_EQ(SizeLedger::starting(0, at(9, 10)).hour_byte_seconds(at(9, 0)), 0);

  // Deletion is an exclusive end. Deleted at 9:00 sharp, the ledger has no part in the 9:00 hour;
  // deleted 500 ns past 9:30, it bills 1800 whole seconds at 4 bytes, 7200 in all.
  auto deleted = SizeLedger::starting(4, at(8, 0));
  deleted.delete_at(at(9, 0));
  EXPECT_FALSE(deleted.overlaps_hour(at(9, 0)));
  deleted.delete_at(at(9, 30, 0, 500));
  EXPECT_TRUE(deleted.overlaps_hour(at(9, 0)));
  EXPECT_EQ(deleted.hour_byte_seconds(at(9, 0)), 1800 * 4);
  deleted.delete_at(at(8, 30));
  EXPECT_EQ(deleted.deleted_at, at(8, 30)) << "a later call replaces the first, even earlier";

  // This lies past the roughly 9,223,372,036 seconds that a signed 64-bit count of nanoseconds can
  // hold. The start keeps its 250 ns instead of being cut to the second, and there is no first
  // hour.
  const auto far = Time::from_unix(10'413'792'000, 250);  // the year 2300
  const auto kept = SizeLedger::starting(1, far);
  EXPECT_EQ(kept.sizes.front().at, far);
  EXPECT_EQ(kept.first_hour(), std::nullopt);
}

TEST(SizeLedger, HoursBillThePeakForEveryCoveredSecond) {
  // Time spent at size zero is not covered: half an hour at 0 and half at 5 bills 1800 * 5, not
  // 3600 * 5.
  auto ledger = SizeLedger::starting(0, at(9, 0));
  ledger.resize(5, at(9, 30));
  EXPECT_EQ(ledger.hour_byte_seconds(at(9, 0)), 1800 * 5);

  // Both halves are non-zero, so all 3600 seconds bill at the larger size, even those before the
  // resize. The last size carries on into later hours.
  auto halves = SizeLedger::starting(10'737'418'240, at(9, 0));
  halves.resize(21'474'836'480, at(9, 30));
  EXPECT_EQ(halves.hour_byte_seconds(at(9, 0)), 3600 * 21'474'836'480);
  EXPECT_EQ(halves.hour_byte_seconds(at(8, 0)), 0);
  EXPECT_EQ(halves.hour_byte_seconds(at(10, 0)), 3600 * 21'474'836'480);

  // The product would be about 3.6 times the largest `uint64_t`, so it stops at that maximum
  // instead of wrapping.
  EXPECT_EQ(SizeLedger::starting(UINT64_MAX / 1000, at(8, 0)).hour_byte_seconds(at(9, 0)),
            UINT64_MAX);

  // A resize dated before the last step takes that step's time, 9:05 becoming 9:10, which keeps
  // the steps in time order. An unchanged size still adds a step.
  auto clamped = SizeLedger::starting(3, at(9, 10));
  clamped.resize(3, at(9, 5));
  EXPECT_EQ(steps_of(clamped), "09:10:00=3 09:10:00=3 ");
}

TEST(SizeLedger, AFourthStepInAnHourCollapsesItsPredecessors) {
  // The three steps from 10:05 to 10:40 peak at 6 and cover 5 + 20 = 25 minutes, so they become 6
  // at 10:05 and 0 at 10:30. The bill holds: the 8 carried in from 9:00 stays the peak, and 3000
  // covered seconds give 24,000 both before and after.
  auto ledger = SizeLedger::starting(8, at(9, 0));
  ledger.resize(4, at(10, 5));
  ledger.resize(0, at(10, 10));
  ledger.resize(6, at(10, 20));
  EXPECT_EQ(ledger.sizes.size(), 4);
  const auto before = ledger.hour_byte_seconds(at(10, 0));
  ledger.resize(2, at(10, 40));
  EXPECT_EQ(steps_of(ledger), "09:00:00=8 10:05:00=6 10:30:00=0 10:40:00=2 ");
  EXPECT_EQ(ledger.hour_byte_seconds(at(10, 0)), before);

  // With no gap among the predecessors, the covered 29 minutes run right up to the new step. The
  // closing zero is written anyway and shares 10:30 with the 4.
  auto late_start = SizeLedger::starting(1, at(10, 1));
  late_start.resize(2, at(10, 10));
  late_start.resize(3, at(10, 20));
  late_start.resize(4, at(10, 30));
  EXPECT_EQ(steps_of(late_start), "10:01:00=3 10:30:00=0 10:30:00=4 ");
}

TEST(SizeLedger, CompactKeepsTheStepInForceAtTheHorizon) {
  auto ledger = SizeLedger::starting(1, at(1, 0));
  ledger.resize(2, at(5, 0));
  ledger.resize(3, at(9, 0));
  // Compacts a copy, so each horizon starts from the same three steps.
  auto compacted = [&](Time horizon) {
    auto copy = ledger;
    copy.compact(horizon);
    return steps_of(copy);
  };
  EXPECT_EQ(compacted(at(0, 0)), "01:00:00=1 05:00:00=2 09:00:00=3 ");
  EXPECT_EQ(compacted(at(6, 0)), "05:00:00=2 09:00:00=3 ");
  // A step exactly at the horizon is already in force, so the one before it can go.
  EXPECT_EQ(compacted(at(5, 0)), "05:00:00=2 09:00:00=3 ");
  EXPECT_EQ(compacted(at(23, 0)), "09:00:00=3 ");
}

TEST(SizeLedger, ResizesAgreeWithABruteForceModel) {
  // The fixed seed makes every run draw the same sequence, so a failure can be repeated.
  std::mt19937_64 random(20260101);
  auto pick = [&](uint64_t low, uint64_t high) {
    return std::uniform_int_distribution<uint64_t>(low, high)(random);
  };
  auto size = [&]() -> uint64_t {
    switch (pick(0, 5)) {
      case 0:
        return 0;
      case 1:
        // From 2^60 bytes up, 16 covered seconds already reach 2^64, so these sizes drive the
        // saturating product.
        return pick(uint64_t{1} << 60, UINT64_MAX);
      default:
        return pick(1, uint64_t{1} << 40);
    }
  };

  record::Array cases;
  for (int n = 0; n != 3000; ++n) {
    int64_t minute = static_cast<int64_t>(pick(0, 600));
    // Captures `minute` by reference, so each call sees its latest value. The random fraction goes
    // to the ledger alone; the operations given to the model carry whole seconds.
    auto instant = [&] {
      return Time::from_unix(DAY.unix_seconds() + minute * 60,
                             static_cast<int64_t>(pick(0, 999'999'999)));
    };
    record::Array operations;
    auto first = size();
    auto ledger = SizeLedger::starting(first, instant());
    operations.push_back(record::Array{DAY.unix_seconds() + minute * 60, first});
    for (uint64_t i = pick(0, 14); i != 0; --i) {
      // Moves by -10 to +40 minutes, so some resizes are dated before their predecessor and
      // exercise the clamp.
      minute += static_cast<int64_t>(pick(0, 50)) - 10;
      const auto next = size();
      ledger.resize(next, instant());
      operations.push_back(record::Array{DAY.unix_seconds() + minute * 60, next});
    }
    record::Array hours, kept;
    const int64_t first_hour = ledger.first_hour()->unix_seconds();
    const int64_t last_hour = ledger.sizes.back().at.unix_seconds() / 3600 * 3600;
    // Runs one hour past the ledger on both sides, so the model also checks the hour before the
    // start and the hour that only carries the last size.
    for (int64_t hour = first_hour - 3600; hour <= last_hour + 3600; hour += 3600)
      hours.push_back(record::Array{hour, ledger.hour_byte_seconds(Time::from_unix(hour))});
    for (const auto& step : ledger.sizes) kept.push_back(step.at.unix_seconds());
    cases.push_back(record::Object{{"operations", std::move(operations)},
                                   {"hours", std::move(hours)},
                                   {"kept", std::move(kept)}});
  }

  // The model reads all cases as JSON on its standard input and must exit successfully with no
  // output; anything it prints appears in the failure of the last check.
  auto run = run_process({.argv = {"/usr/bin/python3", SIZE_LEDGER_MODEL},
                          .input = record::Value(cases).to_string(),
                          .timeout = 60s});
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  EXPECT_EQ(run->out, "");
}

}  // namespace
}  // namespace corvel::store
