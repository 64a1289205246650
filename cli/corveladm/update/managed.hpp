// The two components that the control plane rolls itself, one member at a time: the FoundationDB
// members and the managed object-storage deployments. This host plans the candidate image, checks
// that each deployment can take it, starts the control plane's update and follows it.
#pragma once

#include <optional>
#include <vector>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-admin-client/types/storage-deployments.hpp"
#include "corvel-base/clock.hpp"
#include "corveladm/update/components.hpp"

namespace corveladm::update {

using admin::DorvadDeploymentState;
using admin::OperationState;

Result<admin::FdbUpdateCandidate> fdb_update_candidate(const UpdateOpts& opts);
/// Checks the platform image's signed data-format contract for the object-storage role.
Result<admin::DorvadUpdateCandidate> managed_dorvad_candidate(const UpdateOpts& opts);

/// The active FoundationDB members, every page of them, by alias.
Result<std::vector<admin::InfraZone>> active_fdb_members(const Client& client);
/// Every deployment that is not destroyed, in listing order.
Result<std::vector<admin::DorvadDeploymentView>> managed_dorvad_deployments(const Client& client);

/// Refuses a deployment that the control plane cannot roll from where it stands.
Result<> validate_managed_dorvad_update_preflight(std::string_view name,
                                                  DorvadDeploymentState state, const Uuid& image,
                                                  bool replacing,
                                                  const std::optional<Uuid>& persisted);

/// True once the update has brought the deployment onto `target`; false while it goes on.
Result<bool> managed_dorvad_update_complete(OperationState operation,
                                            DorvadDeploymentState deployment, const Uuid& image,
                                            const Uuid& target);

/// "1 -> 2 -> 3" for the deployment's placements.
std::string node_order(const admin::DorvadDeploymentView& deployment);
/// "1=converged,2=updating", or "pending" before the update has progress.
std::string node_progress(const admin::DorvadDeploymentView& deployment);

Result<> run_managed_fdb(const UpdateOpts& opts, const Client& client,
                         std::vector<admin::InfraZone> members, Clock& clock);

Result<> run_managed_dorvad(const UpdateOpts& opts, const Client& client,
                            std::vector<admin::DorvadDeploymentView> deployments, Clock& clock);

/// Follows one started update until the deployment is active on `target`, for at most an hour.
Result<> await_managed_dorvad_update(const Client& client, const Uuid& deployment,
                                     const Uuid& operation, const Uuid& target, Clock& clock);

}  // namespace corveladm::update
