// The table layouts of networking records.
#pragma once

#include "corvel-admin-client/types/vpc.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::Vpc> VPC;

}  // namespace corveladm::views
