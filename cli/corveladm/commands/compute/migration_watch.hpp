// Following a migration to its end, for `migration watch` and `instance migrate`.
#pragma once

#include <functional>

#include "corvel-admin-client/types/compute.hpp"
#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands {

inline constexpr Duration MIGRATION_POLL_INTERVAL = 2s;

Result<admin::MigrationRecord> read_migration(const Client& client, Uuid id);

/// A state that this program does not know is not an end.
bool is_terminal(const admin::MigrationRecord& migration);

/// Prints a line for each progress event until the migration has ended, and gives its last record.
/// Between two polls it sleeps for the interval, or calls `pause` if there is one; the failure of
/// `pause` ends the watch.
Result<admin::MigrationRecord> watch_until_terminal(const Client& client, Uuid id, Clock& clock,
                                                    std::function<Result<>()> pause = {});

/// The outcome of a migration that has ended: a failure unless it was successful.
Result<> migration_exit(const admin::MigrationRecord& migration);

}  // namespace corveladm::commands
