// The sandbox usage ledger: entries and their stamps, the fold into periods and sums (checked
// against an independent model over random ledgers), and the pages of a usage read.
#include "corveld-store/sandbox/usage.hpp"

#include <random>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/sandbox/transitions.hpp"

namespace corvel::store {
namespace {

using E = SandboxUsageEvent;
using enum SandboxState;

// The tests place their stamps relative to this time, and the JSON check in ShapesAndEntries
// spells it out as text, so the two have to change together.
const Time T0 = *Time::parse("2026-03-01T10:00:00Z");

// All four clocks start at T0, so a test that moves one of them knows where the others stand; an
// idle timeout of 60 seconds, for instance, ends at T0 + 60s.
Sandbox row_in(SandboxState state) {
  Sandbox row{.id = Uuid::random(), .state = state};
  row.created_at = row.updated_at = row.state_changed_at = row.last_activity_at = T0;
  return row;
}

SandboxUsageEntry entry_at(Time at, E event = E::StateChanged, SandboxState state = Ready) {
  return {.event = event, .state = state, .committed_at = at};
}

TEST(SandboxUsage, ShapesAndEntries) {
  Instance instance{.cpu = 4, .memory_bytes = 1 << 30};
  // The two sizes add up to the largest uint64_t plus 4, which would wrap to 3; the sum has to
  // stop at the maximum instead.
  const Disk disks[] = {{.size_bytes = std::numeric_limits<uint64_t>::max() - 1},
                        {.size_bytes = 5}};
  const auto shape = SandboxUsageShape::of(&instance, disks);
  EXPECT_EQ(shape.disk_bytes, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(shape.saved_image_bytes, shape.memory_bytes);
  // With no instance the shape is all zeros, even though disks are passed.
  EXPECT_EQ(SandboxUsageShape::of(nullptr, disks).disk_bytes, 0u);

  auto before = row_in(Ready);
  // The row carries both a time limit (T0 + 1h) and an idle deadline (T0 + 60s), so each result
  // below shows which one the stop reason picked.
  before.lifecycle.deadline_at = T0 + 1h;
  before.lifecycle.idle_timeout_secs = 60;
  auto after = before;
  after.state = Stopping;
  after.reason = SandboxStopReason::Ttl;
  EXPECT_EQ(SandboxUsageEntry::make(after, &before, E::StateChanged, shape, T0).deadline_at,
            T0 + 1h);
  // The deadline is read from the earlier row, so without one the entry carries none, although the
  // reason is still Ttl.
  EXPECT_EQ(SandboxUsageEntry::make(after, nullptr, E::StateChanged, shape, T0).deadline_at,
            std::nullopt);
  after.reason = SandboxStopReason::Idle;
  EXPECT_EQ(enforced_deadline(before, after), T0 + 60s);
  after.reason = SandboxStopReason::TenantRequest;
  EXPECT_EQ(enforced_deadline(before, after), std::nullopt);
  // A row that was already Stopping is past the end of its run, so even a Ttl reason yields no
  // deadline.
  before.state = Stopping;
  after.reason = SandboxStopReason::Ttl;
  EXPECT_EQ(enforced_deadline(before, after), std::nullopt);

  // A timeout this long has to stop at the latest representable deadline rather than overflow into
  // an early one.
  before.lifecycle.idle_timeout_secs = 9'223'372'036'854'776;
  EXPECT_EQ(idle_deadline(before), latest_sandbox_time());
  before.lifecycle.idle_timeout_secs.reset();
  EXPECT_EQ(idle_deadline(before), std::nullopt);

  auto written = SandboxUsageEntry::make(after, nullptr, E::StateChanged, shape, T0);
  auto gone = SandboxUsageEntry::vanished(written, T0 + 1s);
  EXPECT_EQ(gone.event, E::Vanished);
  EXPECT_EQ(gone.shape, written.shape);
  EXPECT_EQ(gone.stop_reason, written.stop_reason);
  EXPECT_NE(gone.id, written.id);

  // The fragment also pins the layout: a missing deadline is written as null, and the flattened
  // shape puts vcpus right after committed_at, with no nested object.
  const auto json = record::to_json(written);
  EXPECT_NE(json.find(R"("deadline_at":null,"committed_at":"2026-03-01T10:00:00Z","vcpus":4,)"),
            std::string::npos)
      << json;
  // Swaps the 13 characters of the event name for a name that no member has; the entry must still
  // parse, with the event read as Unknown.
  auto newer = record::from_json<SandboxUsageEntry>(
      std::string(json).replace(json.find("state_changed"), 13, "migrated"));
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->event, E::Unknown);
}

TEST(SandboxUsage, StampsAndCatchUps) {
  const auto previous = entry_at(T0);
  // The lowest stamp allowed is one microsecond after the previous entry. A wanted time below it
  // is raised, one equal to it stays, and a later one is kept as it is.
  EXPECT_EQ(commit_stamp(T0 - 1s, &previous), T0 + 1us);
  EXPECT_EQ(commit_stamp(T0 + 1us, &previous), T0 + 1us);
  EXPECT_EQ(commit_stamp(T0 + 2us, &previous), T0 + 2us);
  EXPECT_EQ(commit_stamp(T0 - 1h, nullptr), T0 - 1h);

  auto row = row_in(Ready);
  // The row's clock runs an hour ahead here, and a reconciled entry must not be stamped in the
  // future.
  row.state_changed_at = T0 + 1h;
  EXPECT_EQ(effective_at(row, E::Reconciled, T0, {}), T0);
  row.state_changed_at = T0 - 1h;
  // A backfill takes the later of the ledger's beginning and the state change: T0 - 1h when the
  // ledger began two hours ago, T0 - 30min when it began half an hour ago.
  EXPECT_EQ(effective_at(row, E::Backfilled, T0, T0 - 2h), T0 - 1h);
  EXPECT_EQ(effective_at(row, E::Backfilled, T0, T0 - 30min), T0 - 30min);
  EXPECT_EQ(effective_at(row, E::Backfilled, T0, {}), T0);
  EXPECT_EQ(effective_at(row, E::StateChanged, T0, T0 - 2h), T0);

  // The deleted entry has the same state as the row, which shows that a closed life is backfilled
  // even when the states agree.
  const auto deleted = entry_at(T0, E::Deleted, Ready);
  const auto ready = entry_at(T0);
  const auto stopped = entry_at(T0, E::StateChanged, Stopped);
  EXPECT_EQ(reconciling_event(row_in(Unknown), nullptr), std::nullopt);
  EXPECT_EQ(reconciling_event(row, nullptr), E::Backfilled);
  EXPECT_EQ(reconciling_event(row, &deleted), E::Backfilled);
  EXPECT_EQ(reconciling_event(row, &ready), std::nullopt);
  EXPECT_EQ(reconciling_event(row, &stopped), E::Reconciled);
}

TEST(SandboxUsage, PeriodsAtTheEdges) {
  const auto from = T0, until = T0 + 1h;
  EXPECT_TRUE(sandbox_usage_periods({}, from, until).empty());
  // The entry lies before the window and nothing follows it, so its period is cut to the window at
  // both ends.
  const SandboxUsageEntry before[] = {entry_at(T0 - 1h, E::Created, Creating)};
  auto one = sandbox_usage_periods(before, from, until);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].start, from);
  EXPECT_EQ(one[0].end, until);
  EXPECT_TRUE(sandbox_usage_periods(before, until, from).empty());

  // Gives three periods: 10 to 20 minutes after the start command, 20 to 30 Ready, and 40 to 60
  // Stopped. The delete leaves a gap from 30 to 40, and the backfill has no length because the
  // next entry shares its stamp.
  const SandboxUsageEntry life[] = {entry_at(T0 + 10min, E::StartCommand, Creating),
                                    entry_at(T0 + 20min), entry_at(T0 + 30min, E::Deleted),
                                    entry_at(T0 + 40min, E::Backfilled),
                                    entry_at(T0 + 40min, E::StateChanged, Stopped)};
  auto periods = sandbox_usage_periods(life, from, until);
  ASSERT_EQ(periods.size(), 3u);
  EXPECT_TRUE(periods[0].after_start_command);
  EXPECT_EQ(periods[0].state, Creating);
  EXPECT_FALSE(periods[1].after_start_command);
  EXPECT_EQ(periods[1].end, T0 + 30min);
  EXPECT_EQ(periods[2].start, T0 + 40min);
  EXPECT_EQ(periods[2].state, Stopped);

  // Parts of a millisecond are cut off, not rounded, so 1999us counts as 1 and 999us as 0.
  SandboxUsagePeriod period{.start = T0, .end = T0 + 1999us};
  EXPECT_EQ(period.millis(), 1u);
  period.end = T0 + 999us;
  EXPECT_EQ(period.millis(), 0u);

  SandboxUsageSums sums;
  sums.add({.start = T0, .end = T0 + 1500ms, .shape = {.vcpus = 2, .memory_bytes = 1 << 30}});
  EXPECT_EQ(sums.millis, 1500u);
  EXPECT_EQ(sums.vcpu_millis, 3000u);
  EXPECT_EQ(sums.memory_byte_millis, uint128{1500} << 30);
}

// Peels digits off the low end and puts each in front. The loop tests after the first digit, so
// zero gives "0" and not an empty string.
std::string decimal(uint128 value) {
  std::string digits;
  do digits.insert(digits.begin(), char('0' + value % 10));
  while ((value /= 10) != 0);
  return digits;
}

int64_t nanos(Time at) {
  return at.unix_seconds() * 1'000'000'000 + at.subsec_nanos();
}

// Random ledgers and windows, folded here and by an independent model.
TEST(SandboxUsage, FoldAgreesWithAModel) {
  // The fixed seed makes a failing ledger come up again on the next run of the same build.
  std::mt19937_64 random(39);
  const E events[] = {E::Created,    E::StateChanged, E::StartCommand, E::Deleted,
                      E::Backfilled, E::Reconciled,   E::Vanished};
  record::Array cases;
  for (int n = 0; n < 400; ++n) {
    // Between 0 and 7 entries, so empty ledgers are covered as well.
    std::vector<SandboxUsageEntry> entries(random() % 8);
    record::Array model_entries;
    for (auto& entry : entries) {
      // Coarse stamps so that equal stamps and window edges come up often.
      entry.committed_at = T0 + std::chrono::milliseconds(random() % 20) * 250 +
                           std::chrono::microseconds(random() % 3);
      entry.event = events[random() % std::size(events)];
      entry.state = static_cast<SandboxState>(random() % 12);
      // Memory sizes use all 64 bits, so the products need the 128-bit sums; the random shift
      // spreads disk sizes over small and large values.
      entry.shape = {.vcpus = static_cast<uint32_t>(random() % 64),
                     .memory_bytes = random(),
                     .disk_bytes = random() >> (random() % 64),
                     .saved_image_bytes = random()};
      model_entries.push_back(record::Object{{"t", nanos(entry.committed_at)},
                                             {"event", std::string(wire_name(entry.event))},
                                             {"state", std::string(wire_name(entry.state))},
                                             {"vcpus", uint64_t{entry.shape.vcpus}},
                                             {"memory", entry.shape.memory_bytes},
                                             {"disk", entry.shape.disk_bytes},
                                             {"saved", entry.shape.saved_image_bytes}});
    }
    // The window starts between 500ms before T0 and 5499ms after it, and its end may fall up to
    // 200ms before its start, so reversed windows, which must give no periods, are tried too.
    const auto from = T0 + std::chrono::milliseconds(random() % 6000) - 500ms;
    const auto until = from + std::chrono::milliseconds(random() % 6000) - 200ms;
    const auto periods = sandbox_usage_periods(entries, from, until);
    record::Array got;
    SandboxUsageSums sums;
    for (const auto& period : periods) {
      got.push_back(record::Array{nanos(period.start), nanos(period.end),
                                  std::string(wire_name(period.state)),
                                  period.after_start_command});
      sums.add(period);
    }
    // The sums can exceed 64 bits, so they are passed as decimal text.
    cases.push_back(record::Object{
        {"from", nanos(from)},
        {"until", nanos(until)},
        {"entries", std::move(model_entries)},
        {"periods", std::move(got)},
        {"sums", record::Array{decimal(sums.millis), decimal(sums.vcpu_millis),
                               decimal(sums.memory_byte_millis), decimal(sums.disk_byte_millis),
                               decimal(sums.saved_image_byte_millis)}}});
  }
  // All cases go to the model in one run through standard input. The script path is relative, so
  // the working directory matters, and agreement means a successful exit with nothing printed.
  auto run = run_process({.argv = {"/usr/bin/python3", "tests/usage_model.py"},
                          .input = record::Value(std::move(cases)).to_string(),
                          .timeout = 60s});
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  EXPECT_EQ(run->out, "");
}

TEST(SandboxUsage, ReadPages) {
  using O = ReadPage::TakeOutcome;
  const auto entries = [](size_t count) { return std::vector<SandboxUsageEntry>(count); };
  ReadPage page;
  // On an empty page, a sandbox over the limit of 10000, or one whose entries are absent, can't be
  // put off to a later page, so the answer is TooLarge and not Full.
  EXPECT_EQ(page.take("a", Uuid::random(), entries(10001)), O::TooLarge);
  EXPECT_EQ(page.take("a", Uuid::random(), std::nullopt), O::TooLarge);
  EXPECT_EQ(page.take("a", Uuid::random(), entries(9990)), O::Taken);
  // The page has room for 10 more entries, so 11 are refused as a whole, and both the entries and
  // the cursor stay as they were.
  EXPECT_EQ(page.take("b", Uuid::random(), entries(11)), O::Full);
  EXPECT_EQ(page.entries.size(), 9990u);
  EXPECT_EQ(page.cursor, "a");
  EXPECT_EQ(page.take("b", Uuid::random(), entries(10)), O::Taken);
  EXPECT_EQ(page.take("c", Uuid::random(), entries(1)), O::Full);
  // A sandbox without entries fits even on a page that is full, and it still moves the cursor to
  // "c".
  EXPECT_EQ(page.take("c", Uuid::random(), entries(0)), O::Taken);
  EXPECT_EQ(page.sandbox_ids.size(), 3u);
  // finish consumes the page, so the second call needs its own copy.
  auto again = page;
  EXPECT_EQ(std::move(page).finish(true).next, "c");
  EXPECT_EQ(std::move(again).finish(false).next, std::nullopt);
  EXPECT_EQ(read_too_large().message(),
            "scan limit exceeded (10000 rows): choose a shorter or more recent period");
}

}  // namespace
}  // namespace corvel::store
