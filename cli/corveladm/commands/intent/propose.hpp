// The gate between a candidate answers document and a proposal. A proposal is only a record:
// nothing changes on any host until it is approved.
#pragma once

#include "corvel-admin-client/types/control.hpp"
#include "corveladm/names.hpp"

namespace corveladm::intent {

struct GateOptions {
  bool dry_run = false;  ///< Stop once the plan is shown.
  bool yes = false;      ///< Do not ask.
};

/// The question before a proposal or an approval. Having no terminal is a plain failure here, not
/// bad usage.
Result<bool> confirm(std::string_view question);

/// Has the server plan the candidate, shows the preview, the findings and the changes against
/// `active`, asks, and posts the proposal. A blocking finding is a failure; an unchanged document,
/// a dry run and a refusal by the operator are successes that propose nothing.
Result<> preview_and_propose(const Client& client, const admin::ClusterIntent& active,
                             const admin::ClusterIntentPlanRequest& candidate, GateOptions options);

}  // namespace corveladm::intent
