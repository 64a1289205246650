// The one place that interprets the `lan` block: validation keeps its findings, the resolver its
// plan.
#pragma once

#include <optional>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::config {

/// Nothing when there is no `lan` block, or when it has problems; each of those is a finding.
std::optional<LanPlan> lan_plan(const DatacenterDefinition& datacenter, Findings& findings);

}  // namespace corvel::config
