// The storage of this machine. The facts alone decide the branch: a zones pool that exists is
// adopted unchanged whatever the answers say, and only a machine without one gets a new pool.
#pragma once

#include <optional>

#include "corvel-config-core/answers/node.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/node.hpp"

namespace corvel::config {

/// Nothing when the machine has no pool and the node declares none. A faulty declaration still
/// gives a plan, which shows what could be resolved.
std::optional<StoragePlan> resolve_storage(const NodeSection& node, size_t index,
                                           const Facts& facts, Findings& findings);

}  // namespace corvel::config
