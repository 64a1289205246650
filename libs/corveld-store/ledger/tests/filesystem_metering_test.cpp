// A filesystem's ledger: opened when it is first billable, a step for each change of its billable
// size, closed when its record goes, and trimmed a day behind the rollup.
#include "corveld-store/ledger/filesystem_metering.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

using enum FilesystemState;

constexpr uint64_t GIB = uint64_t{1} << 30;
const Time T = *Time::parse("2026-01-01T10:15:30.7Z");

// Id and silo are fixed, so calls differ only in state and size, the two inputs that decide the
// billable size.
Filesystem filesystem(FilesystemState state, uint64_t size = 10 * GIB) {
  return {.id = *Uuid::parse_hyphenated("3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f"),
          .silo_id = *Uuid::parse_hyphenated("72e3f301-8e9f-41a2-9dbe-cfd0e1f2037e"),
          .size_bytes = size,
          .state = state};
}

/// "10@10:15:30 0@11:15:30 deleted@12:15:30", or "none" when nothing is to be written.
std::string summary(const std::optional<FilesystemLedger>& written) {
  // No ledger to write must read differently from a ledger without steps, which would give an
  // empty text.
  if (!written) return "none";
  std::vector<std::string> steps;
  for (const auto& s : written->ledger.sizes)
    steps.push_back(fmt::format("{}@{}", s.size_bytes / GIB, s.at.format("%H:%M:%S")));
  if (written->ledger.deleted_at)
    steps.push_back(fmt::format("deleted@{}", written->ledger.deleted_at->format("%H:%M:%S")));
  return fmt::format("{}", fmt::join(steps, " "));
}

TEST(FilesystemLedger, OpensWhenBillableAndStepsOnlyWhenTheBillableSizeChanges) {
  EXPECT_EQ(summary(ledger_after({}, {}, T, {})), "none");
  // A filesystem being created bills 0 bytes, and that alone does not open a ledger.
  EXPECT_EQ(summary(ledger_after({}, filesystem(Creating), T, {})), "none");
  const auto open = ledger_after({}, filesystem(Available), T, {});
  EXPECT_EQ(summary(open), "10@10:15:30");
  EXPECT_EQ(open->silo_id, filesystem(Available).silo_id);

  EXPECT_EQ(summary(ledger_after(open, filesystem(Available), T + 1h, {})), "none");
  // Resizing bills the recorded size just as Available does, so the change of state adds no step.
  EXPECT_EQ(summary(ledger_after(open, filesystem(Resizing), T + 1h, {})), "none");
  EXPECT_EQ(summary(ledger_after(open, filesystem(Available, 20 * GIB), T + 1h, {})),
            "10@10:15:30 20@11:15:30");
  // In these states the billable size is 0 although the record still says 10 GiB, so the step
  // follows the state and not the size field.
  for (const auto state : {Deleting, Failed, Creating, Unknown})
    EXPECT_EQ(summary(ledger_after(open, filesystem(state), T + 1h, {})), "10@10:15:30 0@11:15:30");

  const auto drained = ledger_after(open, filesystem(Deleting), T + 1h, {});
  // Deleting and Failed both bill 0, so moving from one to the other changes nothing.
  EXPECT_EQ(summary(ledger_after(drained, filesystem(Failed), T + 2h, {})), "none");
  EXPECT_EQ(summary(ledger_after(FilesystemLedger{}, filesystem(Failed), T, {})), "0@10:15:30")
      << "an open ledger with no steps records even 0 bytes";
}

TEST(FilesystemLedger, ClosesWhenTheRecordGoesAndStaysClosed) {
  const auto open = ledger_after({}, filesystem(Available), T, {});
  // Closing records the deletion time only; no step to 0 comes before it.
  const auto closed = ledger_after(open, {}, T + 2h, {});
  EXPECT_EQ(summary(closed), "10@10:15:30 deleted@12:15:30");
  // A closed ledger is final: even an available filesystem of another size neither reopens it nor
  // starts a new one.
  EXPECT_EQ(summary(ledger_after(closed, filesystem(Available, 30 * GIB), T + 3h, {})), "none");
  EXPECT_EQ(summary(ledger_after(closed, {}, T + 3h, {})), "none");
}

TEST(FilesystemLedger, CompactsADayBehindTheWatermarkWhenItWrites) {
  const Time w = *Time::parse("2026-01-05T00:00:00Z");
  FilesystemLedger history{.ledger = {.sizes = {{w - 72h, 1 * GIB},
                                                {w - 48h, 2 * GIB},
                                                {w - 24h - 1s, 3 * GIB},
                                                {w - 1h, 4 * GIB}}}};
  // The cutoff is w - 24h, and the newest step at or before it must survive, as it holds the size
  // in force there. The 3 GiB step is one second older than the cutoff, so it stays while 1 and 2
  // GiB go. The texts leave out the date, so 23:59:59 lies before 23:00:00.
  EXPECT_EQ(summary(ledger_after(history, filesystem(Available, 5 * GIB), w, w)),
            "3@23:59:59 4@23:00:00 5@00:00:00");
  EXPECT_EQ(summary(ledger_after(history, filesystem(Available, 4 * GIB), w, w)), "none")
      << "nothing written, nothing compacted";
  // Without a watermark nothing is trimmed: four old steps and the new one make five.
  EXPECT_EQ(ledger_after(history, filesystem(Available, 5 * GIB), w, {})->ledger.sizes.size(), 5u);

  // Here a step falls exactly on the cutoff. It serves as the size in force there, so the 1 GiB
  // step before it can go; closing a ledger compacts it just as a new step does.
  history.ledger.sizes = {{w - 72h, 1 * GIB}, {w - 24h, 2 * GIB}, {w - 1h, 3 * GIB}};
  EXPECT_EQ(summary(ledger_after(history, {}, w, w)), "2@00:00:00 3@23:00:00 deleted@00:00:00");
}

}  // namespace
}  // namespace corvel::store
