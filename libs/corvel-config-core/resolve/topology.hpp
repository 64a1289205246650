// From an authored placement of the object store's members to the inputs of its deployment: every
// member identified and addressed. Member 1 is the founder, at the address that genesis gives it.
#pragma once

#include <optional>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/services.hpp"

namespace corvel::config {

/// Nothing when the policy has no topology or a faulty one. What validation reports is not reported
/// again; a fault in the founder or the addresses is one error finding.
std::optional<ResolvedDorvaTopology> resolved_dorva_topology(const Answers& answers,
                                                             const DorvaPolicy& policy,
                                                             std::optional<size_t> founder,
                                                             Findings& findings);

}  // namespace corvel::config
