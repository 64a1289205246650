/*
 * Refuses a second active migration for an instance; otherwise stores the opened record and then
 * names it in the instance's active entry.
 */
#include "corveld-store/mem/migrations/create_migration.hpp"

#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

Result<MigrationRecord> create_migration_locked(Inner& inner, const NewMigration& request,
                                                const Uuid& id, Time now) {
  ComputeArea& compute = *inner.compute;
  if (compute.active_migration_by_instance.contains(request.instance_id)) {
    return migration_already_active(request.instance_id);
  }
  MigrationRecord record = request.open(id, now);
  // A refused put returns here, before the active entry could name an unstored id.
  TRY(compute.migrations.put(id, record));
  compute.active_migration_by_instance.insert_or_assign(request.instance_id, id);
  return record;
}

}  // namespace corvel::store::mem
