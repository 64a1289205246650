// What a guarded lifecycle transition of an instance holds to, beside the states it expects: the
// node the instance must be placed on, the tenant's standing the caller decided on, and the
// migration guard. Checked in that order; the first that fails answers.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/services/migration_guard.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store {

/// The standing the caller saw: the transition holds while the instance belongs to this tenant
/// and its status is still this one.
struct StandingFence {
  Uuid tenant_id;
  StandingStatus status = StandingStatus::Active;
  bool operator==(const StandingFence&) const = default;
};

struct TransitionGuard {
  std::optional<Uuid> placed_on;
  std::optional<StandingFence> standing_fence;
  /// `enforced` off lets a migration in flight pass.
  LifecycleGuard migration;

  /// The refusal text, or none. `status` is the standing status of the fence's tenant;
  /// `active` the migration that the instance's active entry names, when it is stored.
  std::optional<std::string> refusal(const Instance& instance, StandingStatus status,
                                     const MigrationRecord* active) const;
};

}  // namespace corvel::store
