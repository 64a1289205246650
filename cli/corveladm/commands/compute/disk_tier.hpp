// The value of --tier.
#pragma once

#include "corvel-admin-client/types/compute.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands {

/// "performance" or "standard", exactly.
Result<admin::DataDiskTier> parse_tier(std::string_view text);

}  // namespace corveladm::commands
