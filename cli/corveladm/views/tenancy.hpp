// The table and show layouts of silos, tenants, projects and their keys and packages.
#pragma once

#include "corvel-admin-client/types/tenancy.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::Silo> SILO;

Fields silo_show(const admin::Silo& silo);

}  // namespace corveladm::views
