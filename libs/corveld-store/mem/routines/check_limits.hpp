// Admission: whether what an operation is about to add fits the tenant's limits and, when it
// lands in a project, that project's cap. The caller holds the write lock from the check to its
// change and the `charge_usage` that follows it, and returns a refusal unchanged; the check itself
// changes nothing.
//
//   TRY(check_limits(inner, project.tenant_id, project.id, UsageDelta{.instance_count = 1}));
//   ... the change ...
//   charge_usage(inner, project.tenant_id, project.id, UsageDelta{.instance_count = 1}, now);
#pragma once

#include <optional>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store {
struct Subnet;
}

namespace corvel::store::mem {

struct Inner;

/// Nothing when no amount of `delta` is positive, without reading anything; otherwise the
/// verdict of `admit` over the tenant's standing, its silo's plans, its override, its project's
/// cap and their usage rows. `admitted` lets a tenant whose standing is still pending provision
/// under the trial plan.
Result<> check_limits(const Inner& inner, const Uuid& tenant_id,
                      const std::optional<Uuid>& project_id, const UsageDelta& delta,
                      bool admitted = false);

/// One more relay slot for the subnet's tenant, unless a relay of this subnet holds one already.
Result<> check_relay_slot(const Inner& inner, const Subnet& subnet);

}  // namespace corvel::store::mem
