// The text that an operator reads before approving a plan.
#pragma once

#include <string>

#include "corvel-config-core/plan/plan.hpp"

namespace corvel::config {

/// Plain lines, each ended by a line feed, made from the plan alone. Control characters from the
/// documents are shown as "?", so that no document can forge a line or drive the terminal.
std::string render_preview(const Plan& plan);

}  // namespace corvel::config
