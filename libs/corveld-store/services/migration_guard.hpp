// The guard that keeps an operation on an instance's lifecycle from running over a migration in
// flight. The daemon fills the settings for the operation at hand.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/migration.hpp"

namespace corvel::store {

struct LifecycleGuard {
  bool enforced = true;                  ///< When false the guard refuses nothing.
  std::optional<Time> migration_cutoff;  ///< A migration created before it does not block.
  /// A migration to this node does not block a caller on that same node.
  std::optional<Uuid> exempt_cn;

  /// The refusal text, when `migration` is in progress and none of the exemptions hold.
  std::optional<std::string> migration_refusal(const Uuid& instance_id,
                                               const std::optional<Uuid>& cn,
                                               const MigrationRecord& migration) const;
};

}  // namespace corvel::store
