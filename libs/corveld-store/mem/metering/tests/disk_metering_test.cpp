// Disk metering: the start with its cutover and the ledgers it seeds and closes, the finalized
// disk tenant-hours, the hour rows and the cursors.
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/billing_store.hpp"
#include "corveld-store/contract/disk_store.hpp"
#include "corveld-store/contract/metering_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// The number goes into the last byte of the id, which is where ledgers() reads it back from, so
// tests can name a disk by a small integer.
Uuid id(uint8_t n) {
  return test_id(0xd6, n);
}

// Sets up one tenant with two instances and a disk on each, written straight into the state.
// Seeding a disk this way opens no ledger; a ledger appears once start_disk_metering runs.
class DiskMetering : public StoreTest {
 protected:
  void SetUp() override {
    silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
    store.seed([&](Inner& inner) {
      (void)inner.compute->instances.put(id(1), Instance{.id = id(1), .name = "vm"});
      (void)inner.compute->instances.put(
          id(2),
          Instance{
              .id = id(2), .name = "nat", .provenance = InstanceProvenance::PlatformNatGateway});
    });
    add_disk(10, id(1));
    add_disk(11, id(2));  // a platform zone's disk is never metered
  }

  // The creation time is the clock's time at the call, so a test that sleeps first gets a younger
  // disk. The disk names its tenant but no silo, and its size of 1 << 30 bytes is one GiB.
  void add_disk(uint8_t n, const Uuid& instance) {
    store.seed([&](Inner& inner) {
      (void)inner.compute->disks.put(id(n), Disk{.id = id(n),
                                                 .tenant_id = tenant,
                                                 .instance_id = instance,
                                                 .size_bytes = 1 << 30,
                                                 .created_at = clock.now()});
    });
  }

  /// Each ledger's disk and when its first size took effect.
  std::vector<std::pair<uint8_t, Time>> ledgers() {
    // The pairs keep the order of list_disk_ledgers and are compared as a sequence, so expected
    // lists must put disk 10 before disk 12. Taking the front requires a ledger to hold at least
    // one size.
    std::vector<std::pair<uint8_t, Time>> out;
    for (const DiskLedger& l : store.disks().list_disk_ledgers().value())
      out.emplace_back(l.disk_id.bytes[15], l.ledger.sizes.front().at);
    return out;
  }

  MeteringStore& metering = store.metering();
  Uuid silo, tenant;
};

TEST_F(DiskMetering, ACutoverAlreadyPastChangesNothing) {
  // A cutover equal to the present instant already counts as past, so the first one accepted has
  // to lie in the future.
  for (const Time past : {clock.now() - 1s, clock.now()}) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(metering.start_disk_metering(past)),
                                      "conflict: disk ledgers were seeded too late for the "
                                      "proposed cutover"));
  }
  EXPECT_TRUE(ledgers().empty());
}

TEST_F(DiskMetering, TheCutoverIsFixedOnceAndLaterStartsStillSeed) {
  const Time cutover = clock.now() + 1h;
  EXPECT_EQ(store.billing().get_disk_metering_cutover().value(), std::nullopt);
  EXPECT_EQ(metering.start_disk_metering(cutover).value(), cutover);
  EXPECT_EQ(store.billing().get_disk_metering_cutover().value(), cutover);
  // Disk 10 is billed from the cutover and not from its creation an hour earlier. Disk 11 is
  // absent because its instance is a platform NAT gateway.
  EXPECT_EQ(ledgers(), (std::vector<std::pair<uint8_t, Time>>{{10, cutover}}));

  clock.sleep(2h);
  add_disk(12, id(1));
  // Erasing the disk from the state leaves its ledger open, so the next start has to find the
  // missing disk and close the ledger.
  store.seed([](Inner& inner) { inner.compute->disks.erase(id(10)); });
  // The proposal lies three hours before the first start and would be refused on a fresh store.
  // Here a cutover is already fixed, so the argument is ignored and the stored value comes back.
  EXPECT_EQ(metering.start_disk_metering(clock.now() - 5h).value(), cutover);
  // The clock has not moved since disk 12 was added, so its first size takes effect both at its
  // creation and at this second start, an hour after the cutover. The ledger of the erased disk 10
  // keeps its original start.
  EXPECT_EQ(ledgers(), (std::vector<std::pair<uint8_t, Time>>{{10, cutover}, {12, clock.now()}}));
  for (const DiskLedger& l : store.disks().list_disk_ledgers().value()) {
    EXPECT_EQ(l.ledger.deleted_at.has_value(), l.disk_id == id(10));
    EXPECT_EQ(l.silo_id, silo);
  }
}

TEST_F(DiskMetering, AFinalizedHourIsRecordedOnce) {
  const FinalizedDiskUsage usage{
      .silo_id = silo, .tenant_id = tenant, .period_start = clock.now(), .gib_hours = "1.5"};
  const BillingUsageEvent event{.silo_id = silo, .payload = {.event_id = "ev-1"}};
  // The returned flag tells whether the hour was already recorded: false for the call that stores
  // it, true for a replay, with or without the event.
  EXPECT_FALSE(metering.finalize_disk_billing(usage, event).value());
  EXPECT_TRUE(metering.finalize_disk_billing(usage, event).value());
  EXPECT_TRUE(metering.finalize_disk_billing(usage, std::nullopt).value());
  // The hour is read by its silo, tenant, class and start, and by nothing else.
  BillingStore& billing = store.billing();
  EXPECT_EQ(billing.get_finalized_disk_usage(silo, tenant, StorageClass::Local, usage.period_start)
                .value(),
            usage);
  // Each tuple departs from the stored key in one part: silo, tenant, class, then start. The usage
  // never sets a class, so finding it under Local also fixes the default.
  for (const auto& [s, t, c, at] : {
           std::tuple{tenant, tenant, StorageClass::Local, usage.period_start},
           std::tuple{silo, silo, StorageClass::Local, usage.period_start},
           std::tuple{silo, tenant, StorageClass::ReplicatedStandard, usage.period_start},
           std::tuple{silo, tenant, StorageClass::Local, usage.period_start + 1h},
       }) {
    EXPECT_EQ(billing.get_finalized_disk_usage(s, t, c, at).value(), std::nullopt);
  }

  FinalizedDiskUsage changed = usage;
  changed.gib_hours = "2";
  FinalizedDiskUsage other_hour = usage;
  other_hour.period_start = usage.period_start + 1h;
  BillingUsageEvent other_event = event;
  other_event.payload.event_id = "ev-2";
  // The first two cases hit the stored hour with another quantity or another event. The third is a
  // new hour, so immutability does not apply, but its event id ev-1 is already taken.
  const struct {
    FinalizedDiskUsage usage;
    std::optional<BillingUsageEvent> event;
    std::string refusal;
  } cases[] = {
      {changed, std::nullopt, "conflict: finalized ledger billing is immutable"},
      {usage, other_event, "conflict: finalized ledger billing is immutable"},
      {other_hour, event, "conflict: billing event identity already exists"},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(
        store, EXPECT_EQ(store_text(metering.finalize_disk_billing(c.usage, c.event)), c.refusal));
  }
}

TEST_F(DiskMetering, HourRowsByRangeAndCursorsForwardOnly) {
  const Time hour = clock.now();
  for (const Time at : {hour - 1h, hour, hour + 1h}) {
    ASSERT_TRUE(metering.put_disk_usage_hour({.hour = at, .disk_id = id(10)}));
  }
  // A row is identified by its hour and disk, so this put overwrites the middle of the three rows
  // instead of adding a fourth.
  ASSERT_TRUE(metering.put_disk_usage_hour(
      {.hour = hour, .disk_id = id(10), .provisioned_byte_seconds = 7}));  // replaces its row
  // The range includes its start and excludes its end: of the rows at -1h, 0 and +1h, the middle
  // one alone is returned.
  const std::vector<DiskUsageHour> rows = metering.list_disk_usage_hours(hour, hour + 1h).value();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].provisioned_byte_seconds, 7U);

  EXPECT_EQ(metering.get_disk_billing_cursor(id(1)).value(), std::nullopt);
  // Setting the earlier hour still succeeds, but the cursor stays where it was, so a late or
  // repeated caller cannot move it back.
  for (const Time set : {hour, hour - 1h})
    ASSERT_TRUE(metering.set_disk_billing_cursor(id(1), set));
  EXPECT_EQ(metering.get_disk_billing_cursor(id(1)).value(), hour);
}

}  // namespace
}  // namespace corvel::store::mem
