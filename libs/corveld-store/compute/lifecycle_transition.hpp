// How an instance's lifecycle state moves: the caller names the states it expects to leave, and
// the store checks only that the current one is among them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corveld-store/compute/instance.hpp"

namespace corvel::store {

/// The kind's name in a message: "Pending", ..., "Failed".
std::string_view display_name(LifecycleStateKind kind);
/// The kinds between square brackets, separated by a comma and a space: "[Stopped, Failed]".
std::string display_list(std::span<const LifecycleStateKind> kinds);

/// Refuses when the instance's current kind is not among `expected`.
Result<> check_expected_state(const Instance& instance,
                              std::span<const LifecycleStateKind> expected);

/// Refuses to delete an instance that is neither stopped nor failed, unless `force` is given.
Result<> check_deletable(const Instance& instance, bool force);

/// Writes `to` and stamps `updated_at`; `time_state_updated` only when the value changes (a
/// different kind, or another reason of failure).
void apply_transition(Instance& instance, LifecycleState to, Time now);

}  // namespace corvel::store
