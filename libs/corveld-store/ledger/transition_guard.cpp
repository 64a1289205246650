/*
 * Decides whether an instance may make a transition, returning the text of the first check that
 * fails, or nothing when all that apply pass.
 */
#include "corveld-store/ledger/transition_guard.hpp"

#include "corvel-base/format.hpp"

namespace corvel::store {

std::optional<std::string> TransitionGuard::refusal(const Instance& instance, StandingStatus status,
                                                    const MigrationRecord* active) const {
  // Unset `placed_on` skips this check.
  if (placed_on && instance.host_cn_uuid != placed_on) {
    return fmt::format("instance {} is not placed on {}", instance.id.to_string(),
                       placed_on->to_string());
  }
  // `status` describes the fence's tenant, so the instance's own tenant is compared too; otherwise
  // a matching status could vouch for another tenant's instance.
  if (standing_fence &&
      (instance.tenant_id != standing_fence->tenant_id || status != standing_fence->status)) {
    return fmt::format("instance {}: tenant standing moved past the fence",
                       instance.id.to_string());
  }
  // With no active migration record, the migration guard is not consulted.
  if (active) return migration.migration_refusal(instance.id, instance.host_cn_uuid, *active);
  return std::nullopt;
}

}  // namespace corvel::store
