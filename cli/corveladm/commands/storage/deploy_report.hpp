// Object-storage deployments as the control plane holds them: found by name, reported, turned
// back into an editable plan, and the one-line outcome of an apply.
#pragma once

#include <string>
#include <vector>

#include "corvel-admin-client/client.hpp"
#include "corvel-admin-client/types/storage-deployments.hpp"
#include "corveladm/commands/storage/deploy_plan.hpp"

namespace corveladm::storage_deploy {

using corvel::admin::DorvadDeploymentView;

/// Every page of the listing.
Result<std::vector<DorvadDeploymentView>> all_dorvad_deployments(
    const corvel::admin::Client& client);

/// The first listed deployment of exactly this name.
Result<DorvadDeploymentView> deployment_named(const corvel::admin::Client& client,
                                              std::string_view name);

/// The plan that would ask for this deployment again, its members in the order of their ids.
DorvadDeploymentPlan from_view(const DorvadDeploymentView& view);

std::string format_apply_result(const DorvadDeploymentView& view);

/// The lines of `storage deploy status`, without their line feeds.
std::vector<std::string> status_report(const DorvadDeploymentView& view);

}  // namespace corveladm::storage_deploy
