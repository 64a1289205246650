// The table and show layouts of file storage: deployments, NAS gateway sets and filesystems.
#pragma once

#include "corvel-admin-client/types/storage-deployments.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::DorvafsDeploymentView> DORVAFS_DEPLOYMENT;
extern const View<admin::NasGatewaySet> GATEWAY_SET;
extern const View<admin::Filesystem> FILESYSTEM;

/// The rows of one deployment: its facts, then a `zone` row for each zone.
Fields dorvafs_deployment_show(const admin::DorvafsDeploymentView& deployment);

/// "<short id>:<role>/<state>" for each gateway of the set, parted by spaces.
std::string gateways(const admin::NasGatewaySet& set);

}  // namespace corveladm::views
