/*
 * Decides whether a migration record blocks an operation on its instance, trying the exemptions in
 * turn and building the refusal text when none of them applies.
 */
#include "corveld-store/services/migration_guard.hpp"

#include "corvel-base/format.hpp"

namespace corvel::store {

std::optional<std::string> LifecycleGuard::migration_refusal(
    const Uuid& instance_id, const std::optional<Uuid>& cn,
    const MigrationRecord& migration) const {
  if (!enforced || is_terminal(migration.state)) return std::nullopt;
  if (migration_cutoff && migration.created_at < *migration_cutoff) return std::nullopt;
  // Both the migration's target and the caller's own node must equal the exempt node.
  if (exempt_cn && migration.target_cn == exempt_cn && cn == exempt_cn) return std::nullopt;
  return fmt::format("instance {} has migration {} in progress", instance_id.to_string(),
                     migration.id.to_string());
}

}  // namespace corvel::store
