// The layouts of what the control plane runs on: infra zones, and approvals of changes to its
// database.
#pragma once

#include "corvel-admin-client/types/control.hpp"
#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::InfraZone> INFRA_ZONE;
extern const View<admin::FdbTopologyApproval> FDB_APPROVAL;

Fields infra_zone_show(const admin::InfraZone& zone);

}  // namespace corveladm::views
