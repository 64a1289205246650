// The value of --family.
#pragma once

#include "corvel-admin-client/types/shared/common.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands {

/// "v4" or "v6" in either case, with or without "ip" before it.
Result<admin::AddressFamily> parse_address_family(std::string_view text);

}  // namespace corveladm::commands
