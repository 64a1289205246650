// The moves of instances between compute nodes: one record per migration, at most one active
// migration per instance, and each migration's log of progress events.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/contract/page.hpp"

namespace corvel::store {

class MigrationStore {
 public:
  virtual ~MigrationStore();

  virtual Result<MigrationRecord> get_migration(const Uuid& id) = 0;
  /// None when the instance has no migration in flight, also when its active entry names a
  /// terminal one.
  virtual Result<std::optional<MigrationRecord>> get_active_migration(const Uuid& instance_id) = 0;
  /// Newest first, resuming after the record `after` names (from the newest when it names none).
  virtual Result<std::vector<MigrationRecord>> list_migrations(const std::optional<Uuid>& after,
                                                               uint64_t limit) = 0;
  virtual Result<Page<MigrationRecord>> list_migrations_page(const std::optional<Uuid>& after,
                                                             uint64_t limit) = 0;
  /// Terminal or not, newest first.
  virtual Result<std::vector<MigrationRecord>> list_migrations_for_instance(
      const Uuid& instance_id) = 0;
  /// Takes the instance's active entry; the caller has checked the instance and its node.
  virtual Result<MigrationRecord> create_migration(const NewMigration& request) = 0;
  /// The same, for an instance that is running on the request's source node.
  virtual Result<MigrationRecord> create_migration_for_running(const NewMigration& request) = 0;
  /// Overwrites a stored record whole; a terminal state releases the active entry it holds.
  virtual Result<MigrationRecord> put_migration(const MigrationRecord& record) = 0;
  /// Writes `next` only while the stored record equals `expected` in every field.
  virtual Result<MigrationRecord> cas_migration(const MigrationRecord& expected,
                                                const MigrationRecord& next) = 0;
  /// The events with a `seq` above `since`, at most `limit` of them, in append order.
  virtual Result<std::vector<MigrationProgressEvent>> list_migration_progress(
      const Uuid& migration_id, uint64_t since, uint64_t limit) = 0;
  /// Numbers the event after the record's last one, whatever `seq` it carries.
  virtual Result<MigrationProgressEvent> append_migration_progress(
      const Uuid& migration_id, const MigrationProgressEvent& event) = 0;
};

}  // namespace corvel::store
