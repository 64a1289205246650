// The one way a migration is opened, for every operation that starts one under the lock it holds.
#pragma once

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// Opens a migration of the request's instance under `id` (drawn by the caller before the lock)
/// at `now`, and makes it the instance's active one. Refused, with nothing changed, while the
/// instance has an active migration: the operations that move a migration on release it.
Result<MigrationRecord> create_migration_locked(Inner& inner, const NewMigration& request,
                                                const Uuid& id, Time now);

}  // namespace corvel::store::mem
