// The firewall rules the platform writes into a VPC on a sandbox's behalf: the boundary the
// sandbox runs inside, in the platform band of priorities that a tenant's own rules never reach.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

inline constexpr uint16_t SANDBOX_RULE_PRIORITY_FLOOR = 30000;

/// A rule of sandbox provenance whose name holds the sandbox's id (hyphenated, lower case).
bool is_sandbox_rule(const FirewallRule& rule, const Uuid& sandbox_id);

/// The checks of a platform rule before it is written into `vpc`: the sandbox's own, in the
/// platform band, in this VPC, well named and shaped, and naming only families the VPC carries.
Result<> validate_sandbox_rule(const FirewallRule& rule, const Vpc& vpc, const Uuid& sandbox_id);

/// Drops from a VPC's ordered rule ids every id of the rules being swapped out, each time it
/// occurs; the rest keep their order.
void prune_swapped_rules(std::vector<Uuid>& vpc_rule_ids, std::span<const Uuid> replaced);

}  // namespace corvel::store
