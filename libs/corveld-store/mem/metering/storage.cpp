/*
 * Keeps the filesystem and storage side of metering: ledgers, observations, hour rows, progress
 * marks and the finalized filesystem usage. Hour rows and observations share one kind of key, a
 * time followed by an id, so a few helpers serve them all for reading a window and dropping old
 * entries. Windows include their start and exclude their end. Watermarks and cursors only advance,
 * and a finalized usage is never rewritten, so repeating such a call does no harm.
 */
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/metering/metering.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// The rows of an (hour, id) map whose hour is in [from, to), read by key range.
template <class Row>
std::vector<Row> hours_between(const std::map<HourOf, Row>& rows, Time from, Time to) {
  std::vector<Row> found;
  // An empty or reversed window gives an empty list. The check must come first, because the loop
  // below stops only at `to` or at the end of the map.
  if (!(from < to)) return found;
  // The time leads the key, so the rows of a window lie next to each other and the walk can stop
  // at the first one at or past `to`. Starting at the first row of `from` relies on a default Uuid
  // ordering before the others.
  for (auto at = rows.lower_bound({from, Uuid{}}); at != rows.end() && at->first.first < to; ++at) {
    found.push_back(at->second);
  }
  return found;
}

/// Drops the rows of an (hour, id) map from before `before`.
template <class Row>
void drop_before(std::map<HourOf, Row>& rows, Time before) {
  // Strictly earlier: an entry exactly at `before` is kept.
  std::erase_if(rows, [&](const auto& entry) { return entry.first.first < before; });
}

/// A watermark or cursor that only moves forward.
void move_forward(std::optional<Time>& mark, Time to) {
  // An unset mark takes any time. With 12:00 set, 11:00 is ignored and 13:00 is taken.
  if (!mark || *mark < to) mark = to;
}

}  // namespace

Result<std::vector<FilesystemLedger>> MemMetering::list_filesystem_ledgers() {
  return frame_.look(reads("list_filesystem_ledgers"),
                     [](const Inner& inner) -> Result<std::vector<FilesystemLedger>> {
                       std::vector<FilesystemLedger> ledgers;
                       // Closed ledgers are listed too, until they are pruned.
                       for (const auto& [id, ledger] : inner.ledger->filesystem_ledgers) {
                         ledgers.push_back(ledger);
                       }
                       return ledgers;
                     });
}

Result<> MemMetering::prune_filesystem_ledgers(Time before) {
  return frame_.change(writes("prune_filesystem_ledgers"), [&](Inner& inner) -> Result<> {
    std::erase_if(inner.ledger->filesystem_ledgers, [&](const auto& entry) {
      // A ledger without a deletion time is still open and must survive, whatever `before` is. One
      // deleted exactly at `before` is kept as well.
      const auto& deleted_at = entry.second.ledger.deleted_at;
      return deleted_at && *deleted_at < before;
    });
    return {};
  });
}

Result<> MemMetering::put_filesystem_usage_hour(FilesystemUsageHour hour) {
  return frame_.change(writes("put_filesystem_usage_hour"), [&](Inner& inner) -> Result<> {
    // One row for each hour and filesystem; a recomputed hour replaces the earlier row.
    const HourOf key{hour.hour, hour.filesystem_id};
    inner.ledger->filesystem_usage_hours.insert_or_assign(key, hour);
    return {};
  });
}

Result<std::vector<FilesystemUsageHour>> MemMetering::list_filesystem_usage_hours(Time from,
                                                                                  Time to) {
  return frame_.look(reads("list_filesystem_usage_hours"),
                     [&](const Inner& inner) -> Result<std::vector<FilesystemUsageHour>> {
                       return hours_between(inner.ledger->filesystem_usage_hours, from, to);
                     });
}

Result<> MemMetering::finalize_filesystem_billing(FinalizedFilesystemUsage usage,
                                                  std::optional<BillingUsageEvent> event) {
  return frame_.change(writes("finalize_filesystem_billing"), [&](Inner& inner) -> Result<> {
    LedgerArea& ledger = *inner.ledger;
    // Unlike the disk key there is no storage class, so a tenant has one finalized filesystem
    // usage for each silo and period.
    const SiloHourTenant key{usage.silo_id, usage.period_start, usage.tenant_id};
    // Events share one map with the disk finalization, so an id used there counts as stored here
    // too.
    const bool event_stored =
        event && ledger.billing_usage_events.contains(event->payload.event_id);
    if (const auto found = ledger.finalized_filesystem_usage.find(key);
        found != ledger.finalized_filesystem_usage.end()) {
      const FinalizedFilesystemUsage& stored = found->second;
      // Accepts a repeat only with the same quantity. A billable usage finalized without an event
      // cannot gain a new one later: passing an event that is not stored is a conflict. If the
      // stored usage is not billable, the event is not compared, and in no case is it added here.
      if (stored.gib_hours != usage.gib_hours || (!stored.not_billable && event && !event_stored)) {
        return conflict("finalized ledger billing is immutable");
      }
      return {};
    }
    // The usage is new but the event's id is taken. Stopping before the first write keeps the
    // stored event and leaves the usage unfinalized.
    if (event_stored) return conflict("billing event identity already exists");
    ledger.finalized_filesystem_usage.insert_or_assign(key, std::move(usage));
    if (event) {
      // Copied before the event is moved, as the map needs the id as its key.
      std::string id = event->payload.event_id;
      ledger.billing_usage_events.insert_or_assign(std::move(id), std::move(*event));
    }
    return {};
  });
}

Result<std::optional<FinalizedFilesystemUsage>> MemMetering::get_finalized_filesystem_usage(
    const Uuid& silo_id, const Uuid& tenant_id, Time period_start) {
  return frame_.look(reads("get_finalized_filesystem_usage"),
                     [&](const Inner& inner) -> Result<std::optional<FinalizedFilesystemUsage>> {
                       // The key runs silo, period, tenant, which differs from the order of the
                       // parameters.
                       return copy_if_stored(inner.ledger->finalized_filesystem_usage,
                                             SiloHourTenant{silo_id, period_start, tenant_id});
                     });
}

Result<std::optional<Time>> MemMetering::get_filesystem_billing_cursor(const Uuid& filesystem_id) {
  return frame_.look(reads("get_filesystem_billing_cursor"),
                     [&](const Inner& inner) -> Result<std::optional<Time>> {
                       // Empty until a cursor is first set for the filesystem.
                       return copy_if_stored(inner.ledger->filesystem_billing_cursor,
                                             filesystem_id);
                     });
}

Result<> MemMetering::set_filesystem_billing_cursor(const Uuid& filesystem_id, Time cursor) {
  return frame_.change(writes("set_filesystem_billing_cursor"), [&](Inner& inner) -> Result<> {
    auto& cursors = inner.ledger->filesystem_billing_cursor;
    // Works on a copy, which is empty for a filesystem without a cursor; move_forward then accepts
    // any time.
    std::optional<Time> mark = copy_if_stored(cursors, filesystem_id);
    move_forward(mark, cursor);
    // `mark` always holds a value by now, because move_forward fills an empty one. For an earlier
    // cursor this writes the old value back.
    cursors.insert_or_assign(filesystem_id, *mark);
    return {};
  });
}

Result<> MemMetering::put_storage_usage_hour(StorageUsageHour hour) {
  return frame_.change(writes("put_storage_usage_hour"), [&](Inner& inner) -> Result<> {
    // Storage rows are kept for each tenant, where the filesystem rows are kept for each
    // filesystem.
    const HourOf key{hour.hour, hour.tenant_id};
    inner.ledger->storage_usage_hours.insert_or_assign(key, hour);
    return {};
  });
}

Result<std::vector<StorageUsageHour>> MemMetering::list_storage_usage_hours(Time from, Time to) {
  return frame_.look(reads("list_storage_usage_hours"),
                     [&](const Inner& inner) -> Result<std::vector<StorageUsageHour>> {
                       return hours_between(inner.ledger->storage_usage_hours, from, to);
                     });
}

Result<> MemMetering::delete_storage_usage_hour(Time hour, const Uuid& tenant_id) {
  return frame_.change(writes("delete_storage_usage_hour"), [&](Inner& inner) -> Result<> {
    // Erasing by key does nothing if the row is absent, so the call can be repeated.
    inner.ledger->storage_usage_hours.erase({hour, tenant_id});
    return {};
  });
}

Result<std::optional<Time>> MemMetering::get_storage_rollup_watermark() {
  return frame_.look(reads("get_storage_rollup_watermark"),
                     [](const Inner& inner) -> Result<std::optional<Time>> {
                       // Empty until the first watermark is set.
                       return inner.ledger->storage_rollup_watermark;
                     });
}

Result<> MemMetering::set_storage_rollup_watermark(Time watermark) {
  return frame_.change(writes("set_storage_rollup_watermark"), [&](Inner& inner) -> Result<> {
    // An older watermark is dropped silently and the call still succeeds, so callers cannot tell
    // from the result whether it moved.
    move_forward(inner.ledger->storage_rollup_watermark, watermark);
    return {};
  });
}

Result<> MemMetering::put_storage_usage_observation(StorageUsageObservation observation) {
  return frame_.change(writes("put_storage_usage_observation"), [&](Inner& inner) -> Result<> {
    auto& observations = inner.ledger->storage_usage_observations;
    // The slot takes the place of the hour in the key, which lets the window and pruning helpers
    // work on observations too.
    const HourOf key{observation.slot, observation.tenant_id};
    // A successful reading of a slot is final.
    if (const auto found = observations.find(key);
        found != observations.end() && found->second.outcome.is<StorageUsageOutcome::Success>()) {
      return {};
    }
    // Reached for an empty slot or one whose reading did not succeed. After a failure, then a
    // success, then another failure, the slot still holds the success.
    observations.insert_or_assign(key, std::move(observation));
    return {};
  });
}

Result<std::vector<StorageUsageObservation>> MemMetering::list_storage_usage_observations(Time from,
                                                                                          Time to) {
  return frame_.look(reads("list_storage_usage_observations"),
                     [&](const Inner& inner) -> Result<std::vector<StorageUsageObservation>> {
                       // The window is compared with the slot of each observation.
                       return hours_between(inner.ledger->storage_usage_observations, from, to);
                     });
}

Result<> MemMetering::delete_storage_usage_observations_before(Time before) {
  return frame_.change(writes("delete_storage_usage_observations_before"),
                       [&](Inner& inner) -> Result<> {
                         // This also drops successful readings, so a slot before `before` can be
                         // filled again afterwards.
                         drop_before(inner.ledger->storage_usage_observations, before);
                         return {};
                       });
}

Result<std::optional<Time>> MemMetering::get_filesystem_rollup_watermark() {
  return frame_.look(reads("get_filesystem_rollup_watermark"),
                     [](const Inner& inner) -> Result<std::optional<Time>> {
                       return inner.ledger->filesystem_rollup_watermark;
                     });
}

Result<> MemMetering::set_filesystem_rollup_watermark(Time watermark) {
  return frame_.change(writes("set_filesystem_rollup_watermark"), [&](Inner& inner) -> Result<> {
    // A separate mark from the storage one, so the two rollups advance independently.
    move_forward(inner.ledger->filesystem_rollup_watermark, watermark);
    return {};
  });
}

Result<> MemMetering::put_filesystem_usage_observation(FilesystemUsageObservation observation) {
  return frame_.change(writes("put_filesystem_usage_observation"), [&](Inner& inner) -> Result<> {
    // The key is built before the observation is moved into the map.
    const HourOf key{observation.slot, observation.filesystem_id};
    // The last write wins here, whatever the outcome of the earlier observation.
    inner.ledger->filesystem_usage_observations.insert_or_assign(key, std::move(observation));
    return {};
  });
}

Result<std::vector<FilesystemUsageObservation>> MemMetering::list_filesystem_usage_observations(
    Time from, Time to) {
  return frame_.look(reads("list_filesystem_usage_observations"),
                     [&](const Inner& inner) -> Result<std::vector<FilesystemUsageObservation>> {
                       return hours_between(inner.ledger->filesystem_usage_observations, from, to);
                     });
}

Result<> MemMetering::delete_filesystem_usage_observations_before(Time before) {
  return frame_.change(writes("delete_filesystem_usage_observations_before"),
                       [&](Inner& inner) -> Result<> {
                         // Only observations go; the hour rows are kept in a map of their own and
                         // are not touched.
                         drop_before(inner.ledger->filesystem_usage_observations, before);
                         return {};
                       });
}

}  // namespace corvel::store::mem
