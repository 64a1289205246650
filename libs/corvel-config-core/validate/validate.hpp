// Whether an answers document is consistent, and how far a draft is from being installable. Only
// the document is looked at: no facts, no files, no network.
#pragma once

#include <vector>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"

namespace corvel::config {

/// Every problem of the document, in a fixed order. No check stops another.
std::vector<Finding> validate(const Answers& answers);
void validate(const Answers& answers, Findings& findings);

/// The answers that the document's mode still lacks; none when its shape allows no mode.
std::vector<Finding> draft_gaps(const Answers& answers);

/// The document has a mode, no error and no gap.
bool install_ready(const Answers& answers);

}  // namespace corvel::config
