// From a node's NIC bindings to real links of this machine.
#pragma once

#include <map>
#include <string>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/node.hpp"

namespace corvel::config {

/// Bindings are served in the order of their network names, which decides who gets a contested
/// link and how new bonds are numbered. One that cannot be honoured is a finding and is left out.
std::map<std::string, ResolvedNic> resolve_nics(const NodeSection& node, size_t index,
                                                const Facts& facts,
                                                const DatacenterDefinition& datacenter,
                                                Findings& findings);

}  // namespace corvel::config
