// What a plan does to every object that is on the machine or will be. The resolver plans nothing
// destructive, so each entry is either preserved or created.
#pragma once

#include <optional>
#include <vector>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::config {

std::vector<ImpactEntry> impact_manifest(const Facts& facts,
                                         const std::optional<StoragePlan>& storage, Mode mode);

}  // namespace corvel::config
