// From an answers document and the facts of one machine to the plan of that machine.
#pragma once

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::config {

/// A pure function: the same inputs give the same plan in every program. It never fails. Every
/// problem, validation's included, is a finding of the plan, and the caller stops at an error.
Plan resolve(const Answers& answers, const Facts& facts);

}  // namespace corvel::config
