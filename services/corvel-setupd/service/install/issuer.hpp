// The sign-in issuer of the new data center: refused when it would have no certified name, unless
// the operator accepts the plaintext one; that acceptance outlives retries and the restart.
#pragma once

#include <optional>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::setupd::issuer {

inline constexpr std::string_view ACCEPTANCE_FILE = "accept-insecure-issuer";

std::optional<config::Finding> issuer_refusal(const config::Answers& answers,
                                              const config::Plan& plan);

/// An acceptance counts only where a refusal stands.
bool accepts_insecure_issuer(const config::Answers& answers, const config::Plan& plan,
                             bool accepted);

/// Writes the empty acceptance file, or removes it.
Result<> keep_acceptance(const Path& state_dir, bool accepts);
bool acceptance_kept(const Path& state_dir);

}  // namespace corvel::setupd::issuer
