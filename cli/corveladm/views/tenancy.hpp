// The table and show layouts of silos, tenants, projects and their keys and packages.
#pragma once

#include "corvel-admin-client/types/compute.hpp"
#include "corvel-admin-client/types/core.hpp"
#include "corvel-admin-client/types/tenancy.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::Silo> SILO;
extern const View<admin::Tenant> TENANT;
extern const View<admin::Project> PROJECT;
extern const View<admin::Package> PACKAGE;
extern const View<admin::ApiKeyView> API_KEY;
extern const View<admin::SshKey> SSH_KEY;

Fields silo_show(const admin::Silo& silo);
Fields tenant_show(const admin::Tenant& tenant);

}  // namespace corveladm::views
