// The founder's link aggregations. Setup adopts the bonds that the answers bind the founder's
// networks to, and never forms or changes one: a bond the host lacks, or one over other ports,
// stops the run before it has changed anything.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

/// The host's aggregations by name, each with its ports in the facts' order.
std::map<std::string, std::vector<std::string>> host_aggregations(
    const corvel::config::Facts& facts);

/// Every NIC of the matched node that lists members, in network-name order, must be an
/// aggregation of this host over the same ports, in any order. A plan without a matched node has
/// nothing to check.
Result<> check_founder_bonds(const corvel::config::Plan& plan, const corvel::config::Facts& facts);

}  // namespace corveladm::setup
