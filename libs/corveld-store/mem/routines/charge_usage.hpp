// The one writer of usage deltas: what a tenant holds across its projects, and what one project
// holds. Every operation that creates, removes or resizes a counted resource calls it under its
// write lock, after its own change; it cannot fail and checks no limit (check_limits.hpp does).
#pragma once

#include <optional>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store::mem {

struct Inner;

/// Moves the tenant's row by `delta` and, when a project is named and anything but `projects`
/// moves, the project's row by `delta` without its `projects`. A row that does not exist yet is
/// made uncertified (no `reconciled_at`, accounting version 0). Every row changed gains one
/// generation and `at` as its `updated_at`; an all-zero delta changes nothing.
void charge_usage(Inner& inner, const Uuid& tenant_id, const std::optional<Uuid>& project_id,
                  const UsageDelta& delta, Time at);

}  // namespace corvel::store::mem
