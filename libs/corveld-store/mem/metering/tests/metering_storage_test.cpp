/*
 * Checks the rules for stored storage and filesystem usage: slot observations, rollup watermarks,
 * billing cursors, hour rows, size ledgers and finalized tenant-hours. Observations and hour rows
 * may be replaced or deleted within limits, watermarks and cursors move forward, and a finalized
 * hour is fixed. The tests write through the metering store and read back through its lists, using
 * windows that include their start and exclude their end. Filesystem ledgers are the exception:
 * they are seeded into the inner state, since the test needs them with chosen deletion times.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/billing/tests/billing_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class MeteringStorage : public BillingTest {};

// Builds a reading that differs by outcome and, if given, by workspace. The workspace is not part
// of a slot's key, so a test can use it to tell which of two otherwise equal readings was kept.
StorageUsageObservation reading(Time slot, const Uuid& tenant, bool success, Uuid workspace = {}) {
  StorageUsageObservation observation{.slot = slot, .tenant_id = tenant, .workspace_id = workspace};
  if (success) {
    observation.outcome = StorageUsageOutcome::Success{.used_bytes = 1};
  } else {
    observation.outcome = StorageUsageOutcome::Failed{};
  }
  return observation;
}

// A successful reading of a slot is final; a failed one gives way. Windows are half-open and
// prunes keep the slot they name.
TEST_F(MeteringStorage, ObservationsOfASlot) {
  const Uuid tenant = id(2);
  // The puts run in order against one slot and tenant, and exactly one reading must remain. In the
  // two-failures case workspaces 7 and 8 tell the readings apart, and the later one, at index 1,
  // replaces the earlier.
  struct Case {
    std::string name;
    std::vector<StorageUsageObservation> puts;
    size_t kept;  ///< the put that stays
  };
  for (const Case& c : std::vector<Case>{
           {"a failure after a success",
            {reading(hour(1), tenant, true), reading(hour(1), tenant, false)},
            0},
           {"a success after a failure",
            {reading(hour(1), tenant, false), reading(hour(1), tenant, true)},
            1},
           {"two failures",
            {reading(hour(1), tenant, false, id(7)), reading(hour(1), tenant, false, id(8))},
            1},
       }) {
    SCOPED_TRACE(c.name);
    // The cases share a slot and tenant, so the slot is emptied first. Otherwise a success left by
    // one case would be final and block the puts of the next.
    ASSERT_TRUE(metering().delete_storage_usage_observations_before(hour(99)));
    for (const auto& put : c.puts) ASSERT_TRUE(metering().put_storage_usage_observation(put));
    EXPECT_EQ(metering().list_storage_usage_observations(hour(1), hour(2)).value(),
              std::vector{c.puts[c.kept]});
  }

  // The first pair is repeated to show that a second put for the same slot and filesystem adds no
  // row. The other two slots sit one nanosecond before hour 2 and exactly on it, to probe both the
  // window's end and the prune limit.
  for (const auto& [slot, filesystem] :
       {std::pair{hour(1), id(3)}, std::pair{hour(1), id(3)}, std::pair{hour(2) - 1ns, id(4)},
        std::pair{hour(2), id(4)}}) {
    ASSERT_TRUE(metering().put_filesystem_usage_observation(
        {.slot = slot, .filesystem_id = filesystem, .deployment_id = id(slot == hour(1) ? 9 : 8)}));
  }
  const auto observed = metering().list_filesystem_usage_observations(hour(1), hour(2)).value();
  // Four puts leave two rows in the window: the repeat collapses into one, the slot just before
  // hour 2 is inside, and the slot at hour 2 is outside.
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed[0].deployment_id, id(9));
  EXPECT_TRUE(metering().list_filesystem_usage_observations(hour(2), hour(2)).value().empty());
  // A reversed window yields an empty list and not an error.
  EXPECT_TRUE(metering().list_filesystem_usage_observations(hour(2), hour(1)).value().empty());
  // Pruning removes slots strictly before the limit. Naming the slot just before hour 2 removes
  // hour 1 and keeps two rows; naming hour 2 then removes that slot and keeps the row at hour 2.
  ASSERT_TRUE(metering().delete_filesystem_usage_observations_before(hour(2) - 1ns));
  EXPECT_EQ(metering().list_filesystem_usage_observations(hour(0), hour(3)).value().size(), 2u);
  ASSERT_TRUE(metering().delete_filesystem_usage_observations_before(hour(2)));
  EXPECT_EQ(metering().list_filesystem_usage_observations(hour(0), hour(3)).value().size(), 1u);
}

TEST_F(MeteringStorage, WatermarksAndCursorsOnlyMoveForward) {
  EXPECT_EQ(metering().get_storage_rollup_watermark().value(), std::nullopt);
  EXPECT_EQ(metering().get_filesystem_rollup_watermark().value(), std::nullopt);
  EXPECT_EQ(metering().get_filesystem_billing_cursor(id(1)).value(), std::nullopt);
  // Hour 4 after hour 5 is accepted but has no effect, and repeating hour 5 is harmless. Callers
  // need not read the current value before setting it.
  for (int h : {5, 4, 5}) {
    ASSERT_TRUE(metering().set_storage_rollup_watermark(hour(h)));
    ASSERT_TRUE(metering().set_filesystem_rollup_watermark(hour(h)));
    ASSERT_TRUE(metering().set_filesystem_billing_cursor(id(1), hour(h)));
  }
  EXPECT_EQ(metering().get_storage_rollup_watermark().value(), hour(5));
  EXPECT_EQ(metering().get_filesystem_rollup_watermark().value(), hour(5));
  EXPECT_EQ(metering().get_filesystem_billing_cursor(id(1)).value(), hour(5));
  ASSERT_TRUE(metering().set_filesystem_billing_cursor(id(1), hour(6)));
  EXPECT_EQ(metering().get_filesystem_billing_cursor(id(1)).value(), hour(6));
}

TEST_F(MeteringStorage, HourRowsAndLedgers) {
  ASSERT_TRUE(metering().put_storage_usage_hour(
      {.hour = hour(1), .tenant_id = id(2), .workspace_id = id(7)}));
  // Same hour and tenant but another workspace: the row is keyed by hour and tenant, so this one
  // replaces the row for workspace 7.
  ASSERT_TRUE(metering().put_storage_usage_hour(
      {.hour = hour(1), .tenant_id = id(2), .workspace_id = id(8)}));
  ASSERT_TRUE(metering().put_storage_usage_hour({.hour = hour(2), .tenant_id = id(2)}));
  auto rows = metering().list_storage_usage_hours(hour(1), hour(2)).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].workspace_id, id(8));
  ASSERT_TRUE(metering().delete_storage_usage_hour(hour(1), id(2)));
  // Deleting a row that is already gone succeeds, so a delete can be repeated.
  ASSERT_TRUE(metering().delete_storage_usage_hour(hour(1), id(2)));
  EXPECT_TRUE(metering().list_storage_usage_hours(hour(1), hour(2)).value().empty());

  for (int h : {1, 2}) {
    ASSERT_TRUE(metering().put_filesystem_usage_hour({.hour = hour(h), .filesystem_id = id(3)}));
  }
  EXPECT_EQ(metering().list_filesystem_usage_hours(hour(1), hour(2)).value().size(), 1u);
  EXPECT_TRUE(metering().list_filesystem_usage_hours(hour(1), hour(1)).value().empty());

  // The ledger opens at hour 0 with a size of 1. Without a deletion time it stays open, which is
  // what protects it from pruning.
  const auto ledger = [](int n, std::optional<Time> deleted_at) {
    FilesystemLedger made{.filesystem_id = id(n), .ledger = SizeLedger::starting(1, hour(0))};
    if (deleted_at) made.ledger.delete_at(*deleted_at);
    return made;
  };
  store.seed([&](Inner& inner) {
    for (const auto& made : {ledger(3, std::nullopt), ledger(2, hour(5)), ledger(1, hour(4))}) {
      inner.ledger->filesystem_ledgers[made.filesystem_id] = made;
    }
  });
  ASSERT_EQ(metering().list_filesystem_ledgers().value().size(), 3u);
  // Pruning drops ledgers deleted strictly before the limit: the one deleted at hour 4 goes, the
  // one deleted at hour 5 stays, and the open one stays whatever the limit. The survivors are
  // listed by id although they were seeded in reverse.
  ASSERT_TRUE(metering().prune_filesystem_ledgers(hour(5)));
  std::vector<Uuid> left;
  for (const auto& l : metering().list_filesystem_ledgers().value())
    left.push_back(l.filesystem_id);
  EXPECT_EQ(left, (std::vector{id(2), id(3)}));
}

// A finalized filesystem tenant-hour is stored once with its event; replays of the same
// GiB-hours change nothing, and anything else is refused.
TEST_F(MeteringStorage, FilesystemFinalizationIsOnceAndForGood) {
  // Rows for one tenant and quantity are identical apart from the optional not-billable reason, so
  // a case can replay a stored hour or change one aspect of it.
  const auto row = [](int tenant, std::string gib_hours, bool billable = true) {
    FinalizedFilesystemUsage usage{.silo_id = id(1),
                                   .tenant_id = id(tenant),
                                   .period_start = hour(3),
                                   .period_end = hour(4),
                                   .gib_hours = std::move(gib_hours)};
    if (!billable) usage.not_billable = NotBillableReason::Trial;
    return usage;
  };
  const BillingUsageEvent event = event_of(id(1), id(2), hour(3), "fs-2");
  const BillingUsageEvent unstored = event_of(id(1), id(2), hour(3), "fs-new");
  ASSERT_TRUE(metering().finalize_filesystem_billing(row(2, "1.5"), event));
  // A not-billable hour is stored without an event, which matters for how its replay is judged
  // below.
  ASSERT_TRUE(metering().finalize_filesystem_billing(row(3, "2.0", false), std::nullopt));
  EXPECT_EQ(metering().get_finalized_filesystem_usage(id(1), id(2), hour(3)).value(),
            row(2, "1.5"));
  // Swapping silo and tenant must find nothing, and so must a start one second off: the key is
  // positional and the period start is matched exactly.
  EXPECT_EQ(metering().get_finalized_filesystem_usage(id(2), id(1), hour(3)).value(), std::nullopt);
  EXPECT_EQ(metering().get_finalized_filesystem_usage(id(1), id(2), hour(3) + 1s).value(),
            std::nullopt);

  struct Case {
    std::string name;
    FinalizedFilesystemUsage usage;
    std::optional<BillingUsageEvent> event;
    std::string want;
  };
  const std::string immutable = "conflict: finalized ledger billing is immutable";
  // Quantities are compared as text, so "1.50" is refused against a stored "1.5" although the
  // numbers are equal. An unknown event is refused for tenant 2's billable hour but accepted for
  // tenant 3, whose stored hour is not billable, even though the replayed row omits the reason.
  // Tenant 4 has no stored hour, so its refusal comes from the event id fs-2 being in use.
  for (const Case& c : std::vector<Case>{
           {"the same row and event", row(2, "1.5"), event, "accepted"},
           {"the same row alone", row(2, "1.5"), std::nullopt, "accepted"},
           {"another quantity", row(2, "1.50"), event, immutable},
           {"an event never stored", row(2, "1.5"), unstored, immutable},
           {"a not billable hour with an event", row(3, "2.0"), unstored, "accepted"},
           {"a new hour reusing an event id", row(4, "1.0"), event,
            "conflict: billing event identity already exists"},
       }) {
    SCOPED_TRACE(c.name);
    // The accepted replays are held to the same standard as the refusals: they report success but
    // must write nothing, so the unknown event offered for tenant 3 is not stored.
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(metering().finalize_filesystem_billing(c.usage, c.event)), c.want));
  }
}

}  // namespace
}  // namespace corvel::store::mem
