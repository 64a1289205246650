// The migration records of the in-memory store, the active entry of each instance, and the
// progress logs.
#include <algorithm>
#include <limits>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/migration_store.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/migrations/create_migration.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

// Reads run through frame_.look and writes through frame_.change, each under its operation name.
// Two maps have to agree: the records, and the active entry of each instance. Creation and a
// compare-and-set in flight take an entry, a terminal or moving write gives it up, and
// put_migration never takes one.
class MemMigrations final : public MigrationStore {
 public:
  explicit MemMigrations(Frame& frame) : frame_(frame) {}

  Result<MigrationRecord> get_migration(const Uuid& id) override;
  Result<std::optional<MigrationRecord>> get_active_migration(const Uuid& instance_id) override;
  Result<std::vector<MigrationRecord>> list_migrations(const std::optional<Uuid>& after,
                                                       uint64_t limit) override;
  Result<Page<MigrationRecord>> list_migrations_page(const std::optional<Uuid>& after,
                                                     uint64_t limit) override;
  Result<std::vector<MigrationRecord>> list_migrations_for_instance(
      const Uuid& instance_id) override;
  Result<MigrationRecord> create_migration(const NewMigration& request) override;
  Result<MigrationRecord> create_migration_for_running(const NewMigration& request) override;
  Result<MigrationRecord> put_migration(const MigrationRecord& record) override;
  Result<MigrationRecord> cas_migration(const MigrationRecord& expected,
                                        const MigrationRecord& next) override;
  Result<std::vector<MigrationProgressEvent>> list_migration_progress(const Uuid& migration_id,
                                                                      uint64_t since,
                                                                      uint64_t limit) override;
  Result<MigrationProgressEvent> append_migration_progress(
      const Uuid& migration_id, const MigrationProgressEvent& event) override;

 private:
  /// An id that no migration holds: the one drawn before the lock, or another drawn under it.
  Uuid fresh_id(const Inner& inner, Uuid drawn) const {
    while (inner.compute->migrations.find(drawn)) drawn = frame_.random_uuid();
    // The check and the put that uses the id happen in one change, so no other creation can claim
    // the id between them.
    return drawn;
  }

  // Held by reference, so the frame must outlive this object.
  Frame& frame_;
};

/// Gives up the active entry that `stored` holds under its instance, if it holds one: a write
/// that ends the migration or moves it to another instance.
void release_active_entry(ComputeArea& compute, const MigrationRecord& stored) {
  auto& active = compute.active_migration_by_instance;
  // The id is compared too, because the instance's entry may belong to another migration. A record
  // that put_migration wrote back in flight holds no entry, and ending it must not free an
  // instance that a different migration holds.
  if (const auto entry = active.find(stored.instance_id);
      entry != active.end() && entry->second == stored.id)
    active.erase(entry);
}

/// Newest first; among equal times the greater id first.
void sort_newest_first(std::vector<MigrationRecord>& records) {
  std::ranges::sort(records, [](const MigrationRecord& a, const MigrationRecord& b) {
    if (a.created_at != b.created_at) return a.created_at > b.created_at;
    // Ids are distinct, so the order is total: unchanged records list the same way at each call,
    // which the cursor of list_migrations depends on.
    return b.id < a.id;
  });
}

}  // namespace

std::unique_ptr<MigrationStore> make_migration_store(Frame& frame) {
  return std::make_unique<MemMigrations>(frame);
}

Result<MigrationRecord> MemMigrations::get_migration(const Uuid& id) {
  return frame_.look(reads("get_migration"), [&](const Inner& inner) -> Result<MigrationRecord> {
    // An unknown id returns not found through TRY; otherwise the record is copied out, so the
    // caller holds no pointer into the map.
    return *TRY(stored(inner.compute->migrations, id));
  });
}

Result<std::optional<MigrationRecord>> MemMigrations::get_active_migration(
    const Uuid& instance_id) {
  return frame_.look(reads("get_active_migration"),
                     [&](const Inner& inner) -> Result<std::optional<MigrationRecord>> {
                       const ComputeArea& compute = *inner.compute;
                       const auto entry = compute.active_migration_by_instance.find(instance_id);
                       if (entry == compute.active_migration_by_instance.end()) return std::nullopt;
                       const MigrationRecord* record = compute.migrations.find(entry->second);
                       // An entry alone does not prove an active migration: a missing or terminal
                       // record behind it reads as none. Creation tests the entry only, so it can
                       // still refuse an instance for which this returns nothing.
                       if (!record || is_terminal(record->state)) return std::nullopt;
                       return *record;
                     });
}

Result<std::vector<MigrationRecord>> MemMigrations::list_migrations(
    const std::optional<Uuid>& after, uint64_t limit) {
  return frame_.look(reads("list_migrations"),
                     [&](const Inner& inner) -> Result<std::vector<MigrationRecord>> {
                       // All records are copied and sorted before the limit applies, so the cost
                       // follows the size of the store and not the limit.
                       std::vector<MigrationRecord> records;
                       for (const auto& [id, record] : inner.compute->migrations)
                         records.push_back(record);
                       sort_newest_first(records);
                       auto first = records.begin();
                       if (after) {
                         const auto cursor = std::ranges::find_if(
                             records, [&](const MigrationRecord& r) { return r.id == *after; });
                         // A known cursor is itself left out. An unknown one leaves `first` at the
                         // beginning, so the listing restarts at the newest record.
                         if (cursor != records.end()) first = std::next(cursor);
                       }
                       const auto left = static_cast<uint64_t>(records.end() - first);
                       // With 2 records after the cursor and a limit of 10, this takes 2. The
                       // minimum also keeps a huge limit from becoming an offset past the end.
                       const auto taken = static_cast<std::ptrdiff_t>(std::min(limit, left));
                       return std::vector<MigrationRecord>(first, first + taken);
                     });
}

Result<Page<MigrationRecord>> MemMigrations::list_migrations_page(const std::optional<Uuid>& after,
                                                                  uint64_t limit) {
  return frame_.look(
      reads("list_migrations_page"), [&](const Inner& inner) -> Result<Page<MigrationRecord>> {
        // Pages walk the record map in id order, not newest first, so a cursor from here does not
        // carry over to list_migrations.
        return index_page<MigrationRecord>(inner.compute->migrations, after, limit, MAX_PAGE);
      });
}

Result<std::vector<MigrationRecord>> MemMigrations::list_migrations_for_instance(
    const Uuid& instance_id) {
  return frame_.look(reads("list_migrations_for_instance"),
                     [&](const Inner& inner) -> Result<std::vector<MigrationRecord>> {
                       const Migrations& migrations = inner.compute->migrations;
                       std::vector<MigrationRecord> records;
                       for (const Uuid& id : migrations.migrations_by_instance.ids(instance_id)) {
                         // An id in the index without a record is skipped rather than
                         // dereferenced.
                         if (const MigrationRecord* record = migrations.find(id))
                           records.push_back(*record);
                       }
                       sort_newest_first(records);
                       return records;
                     });
}

Result<MigrationRecord> MemMigrations::create_migration(const NewMigration& request) {
  const Uuid drawn = frame_.random_uuid();
  return frame_.change(writes("create_migration"), [&](Inner& inner) -> Result<MigrationRecord> {
    // The instance is not looked up on this path, so a migration can be opened for one the store
    // does not hold. create_migration_for_running is the form that checks.
    return create_migration_locked(inner, request, fresh_id(inner, drawn), frame_.now());
  });
}

Result<MigrationRecord> MemMigrations::create_migration_for_running(const NewMigration& request) {
  const Uuid drawn = frame_.random_uuid();
  return frame_.change(
      writes("create_migration_for_running"), [&](Inner& inner) -> Result<MigrationRecord> {
        const Instance* instance = TRY(stored(inner.compute->instances, request.instance_id));
        // State and host are read in the same change that opens the migration, so the instance
        // cannot stop or move between the check and the put. Either mismatch gives the same
        // conflict.
        if (kind_of(instance->state) != LifecycleStateKind::Running ||
            instance->host_cn_uuid != request.source_cn) {
          return conflict("instance {} is not running on {}", request.instance_id.to_string(),
                          request.source_cn.to_string());
        }
        return create_migration_locked(inner, request, fresh_id(inner, drawn), frame_.now());
      });
}

Result<MigrationRecord> MemMigrations::put_migration(const MigrationRecord& record) {
  return frame_.change(writes("put_migration"), [&](Inner& inner) -> Result<MigrationRecord> {
    ComputeArea& compute = *inner.compute;
    const MigrationRecord* current = TRY(stored(compute.migrations, record.id));
    // The release goes by the stored record, because a moved migration's entry lies under its old
    // instance. It has to precede the put, which replaces the record that `current` points at. A
    // move in flight therefore leaves the migration with no entry at all.
    if (is_terminal(record.state) || current->instance_id != record.instance_id)
      release_active_entry(compute, *current);
    TRY(compute.migrations.put(record.id, record));
    return record;
  });
}

Result<MigrationRecord> MemMigrations::cas_migration(const MigrationRecord& expected,
                                                     const MigrationRecord& next) {
  return frame_.change(writes("cas_migration"), [&](Inner& inner) -> Result<MigrationRecord> {
    ComputeArea& compute = *inner.compute;
    const MigrationRecord* current = TRY(stored(compute.migrations, expected.id));
    // One changed field is enough to refuse, even the last_progress_seq that an appended event
    // raises. A `next` with another id gets the same conflict, since a swap cannot rename a
    // record.
    if (!(*current == expected) || next.id != expected.id)
      return conflict("migration {} changed since it was read", expected.id.to_string());
    auto& active = compute.active_migration_by_instance;
    const bool terminal = is_terminal(next.state);
    // This looks under the instance that `next` names. No entry, or the migration's own, lets the
    // write through; another migration's entry stops it unless `next` is terminal and so needs
    // none. Nothing has been written yet, so a refusal leaves the store as it was.
    if (const auto entry = active.find(next.instance_id);
        entry != active.end() && entry->second != next.id && !terminal) {
      return conflict("instance {} has migration {} in progress", next.instance_id.to_string(),
                      entry->second.to_string());
    }
    // Moving a migration in flight from one instance to another erases the old entry here and adds
    // the new one after the put.
    if (terminal || current->instance_id != next.instance_id)
      release_active_entry(compute, *current);
    TRY(compute.migrations.put(next.id, next));
    // An entry still present can only be this migration's own, as another's was refused above, so
    // try_emplace may leave it alone. A migration in flight without an entry gains one here.
    if (!terminal) active.try_emplace(next.instance_id, next.id);
    return next;
  });
}

Result<std::vector<MigrationProgressEvent>> MemMigrations::list_migration_progress(
    const Uuid& migration_id, uint64_t since, uint64_t limit) {
  return frame_.look(reads("list_migration_progress"),
                     [&](const Inner& inner) -> Result<std::vector<MigrationProgressEvent>> {
                       const ComputeArea& compute = *inner.compute;
                       // Looked up only for its refusal: an unknown migration is not found, while
                       // a known one without a log gives an empty list.
                       TRY(stored(compute.migrations, migration_id));
                       std::vector<MigrationProgressEvent> events;
                       const auto log = compute.migration_progress.find(migration_id);
                       if (log == compute.migration_progress.end()) return events;
                       for (const MigrationProgressEvent& event : log->second) {
                         if (events.size() >= limit) break;
                         // `since` is exclusive: from events 1, 2 and 3, a `since` of 1 with a
                         // limit of 1 returns only event 2.
                         if (event.seq > since) events.push_back(event);
                       }
                       return events;
                     });
}

Result<MigrationProgressEvent> MemMigrations::append_migration_progress(
    const Uuid& migration_id, const MigrationProgressEvent& event) {
  return frame_.change(
      writes("append_migration_progress"), [&](Inner& inner) -> Result<MigrationProgressEvent> {
        ComputeArea& compute = *inner.compute;
        // in_place gives a record that can be changed without a put. The counter lives in the
        // record, so each append that raises it makes earlier copies stale for cas_migration.
        MigrationRecord* record = TRY(stored(compute.migrations.in_place(), migration_id));
        const uint64_t last = record->last_progress_seq;
        // 3 becomes 4, but the maximum stays where it is instead of wrapping to 0, below the
        // numbers already logged.
        record->last_progress_seq = last == std::numeric_limits<uint64_t>::max() ? last : last + 1;
        MigrationProgressEvent numbered = event;
        // The caller's seq is overwritten: an event sent as 99 to a new migration is logged as 1.
        numbered.seq = record->last_progress_seq;
        // The first event creates the log, so a migration without events has no entry in this map.
        compute.migration_progress[migration_id].push_back(numbered);
        return numbered;
      });
}

}  // namespace corvel::store::mem
