// The one way a migration record is made, for every operation that creates one under the lock it
// holds: it takes the instance's active entry with it.
#pragma once

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// Stores a new migration under `id` (which no migration holds) with the creation values, and
/// makes it the instance's active one. Refused, with nothing changed, when the instance already
/// has an active entry, whatever the state of the migration it names.
Result<MigrationRecord> create_migration_locked(Inner& inner, const NewMigration& request,
                                                const Uuid& id, Time now);

}  // namespace corvel::store::mem
