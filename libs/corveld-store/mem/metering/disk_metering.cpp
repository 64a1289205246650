// Disk metering: the hour rows, the start of metering with its cutover, the finalized disk
// tenant-hours and the billers' cursors.
#include <algorithm>
#include <set>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/metering/metering.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

/// Opens ledgers from `cutover` (or the disk's creation, if later) for the tenants' disks that
/// have none, and closes the open ledgers of disks that are gone.
void seed_disk_ledgers(Inner& inner, Time cutover, Frame& frame) {
  const ComputeArea& compute = *inner.compute;
  const auto& ledgers = inner.ledger->disk_ledgers;
  for (const auto& [id, disk] : compute.disks) {
    // Both tests are needed: a disk whose instance is not found gets no ledger, and neither does
    // one whose instance is not a tenant workload.
    const Instance* instance = compute.instances.find(disk.instance_id);
    if (!instance || !is_tenant_workload(instance->provenance)) continue;
    // Ledgers are keyed by disk and then class, so the first entry at or after this key shows
    // whether the disk has a ledger in some class. This relies on StorageClass{} ordering before
    // the other classes. A closed ledger counts too, which keeps a repeated seeding from starting
    // a disk over.
    const auto first = ledgers.lower_bound({id, StorageClass{}});
    if (first != ledgers.end() && first->first.first == id) continue;
    if (!inner.tenancy->tenants.find(disk.tenant_id)) continue;
    // With a cutover of 10:00, a disk created at 08:00 is metered from 10:00 and one created at
    // 11:30 from 11:30.
    apply_disk_ledgers(inner, id, disk, disk.instance_id, std::max(disk.created_at, cutover));
  }
  // The ids are gathered before anything is closed, because closing works on the ledgers this loop
  // walks. The set also reduces a disk with open ledgers in several classes to one call.
  std::set<Uuid> vanished;
  for (const auto& [key, ledger] : ledgers) {
    if (!ledger.ledger.deleted_at && !compute.disks.find(key.first)) vanished.insert(key.first);
  }
  // Closing uses the present time, not the cutover, and passes neither a disk nor an instance.
  for (const Uuid& id : vanished)
    apply_disk_ledgers(inner, id, std::nullopt, std::nullopt, frame.now());
}

}  // namespace

Result<> MemMetering::put_disk_usage_hour(DiskUsageHour hour) {
  return frame_.change(writes("put_disk_usage_hour"), [&](Inner& inner) -> Result<> {
    // The class is part of the key, so one disk can have several rows for the same hour. Writing
    // the same hour, disk and class again replaces the row.
    auto key = std::tuple{hour.hour, hour.disk_id, hour.class_};
    inner.ledger->disk_usage_hours.insert_or_assign(std::move(key), hour);
    return {};
  });
}

Result<std::vector<DiskUsageHour>> MemMetering::list_disk_usage_hours(Time from, Time to) {
  return frame_.look(reads("list_disk_usage_hours"),
                     [&](const Inner& inner) -> Result<std::vector<DiskUsageHour>> {
                       const auto& hours = inner.ledger->disk_usage_hours;
                       std::vector<DiskUsageHour> listed;
                       // The window is half-open: from 10:00 to 12:00 lists the hours 10:00 and
                       // 11:00 but not 12:00. Rows come out in key order, by hour, then disk, then
                       // class.
                       const auto end = hours.lower_bound({to, Uuid{}, StorageClass{}});
                       for (auto at = hours.lower_bound({from, Uuid{}, StorageClass{}});
                            at != end && std::get<0>(at->first) < to; ++at) {
                         listed.push_back(at->second);
                       }
                       return listed;
                     });
}

Result<Time> MemMetering::start_disk_metering(Time proposed_cutover) {
  return frame_.change(writes("start_disk_metering"), [&](Inner& inner) -> Result<Time> {
    LedgerArea& ledger = *inner.ledger;
    // The first accepted cutover stays in force. A later call ignores its own proposal and gets
    // the stored time back, so callers must work with the returned value. Seeding still runs
    // again, to pick up disks without a ledger and close those of vanished disks.
    if (ledger.disk_metering_cutover) {
      const Time cutover = *ledger.disk_metering_cutover;
      seed_disk_ledgers(inner, cutover, frame_);
      return cutover;
    }
    // A cutover already past is refused before any ledger is seeded, so that no ledger begins
    // ahead of a cutover accepted later.
    if (frame_.now() >= proposed_cutover)
      return conflict("disk ledgers were seeded too late for the proposed cutover");
    seed_disk_ledgers(inner, proposed_cutover, frame_);
    ledger.disk_metering_cutover = proposed_cutover;
    return proposed_cutover;
  });
}

Result<bool> MemMetering::finalize_disk_billing(FinalizedDiskUsage usage,
                                                std::optional<BillingUsageEvent> event) {
  return frame_.change(writes("finalize_disk_billing"), [&](Inner& inner) -> Result<bool> {
    LedgerArea& ledger = *inner.ledger;
    // One finalization exists for each silo, hour, tenant and class.
    const DiskTenantHour key{usage.silo_id, usage.period_start, usage.tenant_id, usage.class_};
    // Worked out before the event is moved from; it is false when no event is passed.
    const bool event_stored =
        event && ledger.billing_usage_events.contains(event->payload.event_id);
    if (const auto found = ledger.finalized_disk_usage.find(key);
        found != ledger.finalized_disk_usage.end()) {
      const FinalizedDiskUsage& stored = found->second;
      // A repeat must bring the same quantity, and if the stored usage is billable, an event
      // passed with it must already be stored. After 24 GiB-hours were finalized with event A, 24
      // with A returns true, while 25, or 24 with an unstored event B, is a conflict.
      if (stored.gib_hours != usage.gib_hours || (!stored.not_billable && event && !event_stored))
        return conflict("finalized ledger billing is immutable");
      return true;
    }
    // No usage is finalized under this key yet, so the stored event belongs to some other record
    // and must not be overwritten.
    if (event_stored) return conflict("billing event identity already exists");
    ledger.finalized_disk_usage.insert_or_assign(key, std::move(usage));
    if (event) {
      // The id is copied out first because the event that holds it is moved into the map by the
      // same call.
      std::string id = event->payload.event_id;
      ledger.billing_usage_events.insert_or_assign(std::move(id), std::move(*event));
    }
    return false;
  });
}

Result<std::optional<Time>> MemMetering::get_disk_billing_cursor(const Uuid& key) {
  return frame_.look(reads("get_disk_billing_cursor"),
                     [&](const Inner& inner) -> Result<std::optional<Time>> {
                       return copy_if_stored(inner.ledger->disk_billing_cursors, key);
                     });
}

Result<> MemMetering::set_disk_billing_cursor(const Uuid& key, Time cursor) {
  return frame_.change(writes("set_disk_billing_cursor"), [&](Inner& inner) -> Result<> {
    // The first cursor for a key is stored as given. After that try_emplace leaves the entry alone
    // and the next line only moves it forward: with 10:00 stored, setting 09:00 succeeds and
    // changes nothing.
    auto [entry, fresh] = inner.ledger->disk_billing_cursors.try_emplace(key, cursor);
    if (!fresh && entry->second < cursor) entry->second = cursor;
    return {};
  });
}

}  // namespace corvel::store::mem
