/*
 * Guards and applies a change of lifecycle state on an instance in memory. The checks answer with
 * a conflict that names the current state; the step that applies the change verifies nothing, so a
 * caller that skips the check can write any state.
 */
#include "corveld-store/compute/lifecycle_transition.hpp"

#include <algorithm>
#include <array>

#include "corvel-base/format.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

std::string_view display_name(LifecycleStateKind kind) {
  // Indexed by the enum's value, so the order has to follow LifecycleStateKind; at() throws for a
  // value past the last name.
  static constexpr std::array<std::string_view, 7> NAMES{
      "Pending", "Provisioning", "Running", "Stopping", "Stopped", "Deleting", "Failed"};
  return NAMES.at(static_cast<size_t>(kind));
}

std::string display_list(std::span<const LifecycleStateKind> kinds) {
  std::string shown = "[";
  for (const LifecycleStateKind kind : kinds) {
    if (shown.size() > 1) shown += ", ";
    shown += display_name(kind);
  }
  return shown + "]";
}

Result<> check_expected_state(const Instance& instance,
                              std::span<const LifecycleStateKind> expected) {
  const LifecycleStateKind current = kind_of(instance.state);
  // An empty list of expected states refuses every instance.
  if (std::ranges::find(expected, current) != expected.end()) return {};
  return conflict("instance {} is in {}; expected one of {}", instance.id.to_string(),
                  display_name(current), display_list(expected));
}

Result<> check_deletable(const Instance& instance, bool force) {
  const LifecycleStateKind kind = kind_of(instance.state);
  if (force || kind == LifecycleStateKind::Stopped || kind == LifecycleStateKind::Failed) return {};
  return conflict("instance {} is not deletable in state {}; stop it first or pass ?force=true",
                  instance.id.to_string(), display_name(kind));
}

void apply_transition(Instance& instance, LifecycleState to, Time now) {
  // The comparison has to come before the assignment below, which overwrites the old state.
  if (!(instance.state == to)) instance.time_state_updated = now;
  instance.state = std::move(to);
  instance.updated_at = now;
}

}  // namespace corvel::store
