// What identifies an approved answers document on its way into the bootstrap: its canonical form,
// the founder's server uuid, and the hashes and fingerprint words of the answers, the plan and
// the facts, as every other program computes them for the same documents.
#pragma once

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corveladm/setup/intent.hpp"

namespace corveladm::setup {

/// Fails when the facts name no server uuid, or one that is not a UUID.
Result<AnswersHandoff> answers_handoff(const corvel::config::Answers& answers,
                                       const corvel::config::Plan& plan,
                                       const corvel::config::Facts& facts);

}  // namespace corveladm::setup
