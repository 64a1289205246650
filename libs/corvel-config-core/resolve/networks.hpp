// The declared addressing, carried into the plan. Whatever does not parse is left out without a
// finding, since validation has reported it.
#pragma once

#include <map>
#include <string>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::config {

std::map<std::string, NetworkPlan> network_plans(const DatacenterDefinition& datacenter);

/// The node's static addresses that lie inside a declared network.
std::map<std::string, PlannedAddress> node_addresses(const NodeSection& node,
                                                     const DatacenterDefinition& datacenter);

}  // namespace corvel::config
