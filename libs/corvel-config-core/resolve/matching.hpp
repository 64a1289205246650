// Which node section describes this machine. The tiers are tried in order of precedence, each on
// its own key, and the first at which any section qualifies decides.
#pragma once

#include <optional>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/node.hpp"

namespace corvel::config {

struct NodeMatch {
  size_t index;
  MatchedBy matched_by;
};

/// Nothing, with an error finding, when no section or more than one qualifies.
std::optional<NodeMatch> match_node(const Answers& answers, const Facts& facts, Findings& findings);

/// The same choice, without the findings.
std::optional<size_t> matched_declaration(const Answers& answers, const Facts& facts);

/// The first tier at which these keys could match.
MatchedBy best_tier(const MatchSpec& keys);

}  // namespace corvel::config
