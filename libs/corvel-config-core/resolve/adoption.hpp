// A machine that has a zones pool keeps it as it is. Whatever the declaration asks for that the
// pool does not give becomes a finding, never a change.
#pragma once

#include "corvel-config-core/answers/storage.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/node.hpp"

namespace corvel::config {

/// The facts must have a pool. `path` is that of the storage section.
StoragePlan adopt_pool(const StorageSpec& storage, const Facts& facts, const Pointer& path,
                       Findings& findings);

}  // namespace corvel::config
