// The steps that a silo's sign-in lacks, or the reason why provisioning leaves it alone. Planning
// does no input or output.
#pragma once

#include "corveladm/identity/silo_identity/survey.hpp"

namespace corveladm::commands::sso {

/// In the order of a plan. From `RegisterPortalClient` on, they touch the secret directory.
enum class SignInStep {
  CreateRealm,
  BindIssuer,
  RegisterCliClient,
  RegisterPortalClient,
  CheckPortalSecret,
  RegisterRegistrarClient,
  CheckRegistrarSecret,
};
CORVEL_DESCRIBED_ENUM(SignInStep);

struct SignInPlan {
  std::vector<SignInStep> steps;
  std::optional<std::string> redirect_uri;  ///< The portal's, if its URL was given.

  bool touches_secrets() const {
    return !steps.empty() && steps.back() >= SignInStep::RegisterPortalClient;
  }
};

Result<SignInPlan> plan_sign_in(const Survey& survey, const std::optional<std::string>& portal_url);

}  // namespace corveladm::commands::sso
