// Where the identity commands keep what must outlive a run, such as a rotation's recovery records.
#pragma once

#include <string_view>

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands::sso {

/// The directory of this name below the user's own state of this program. Nothing is created.
Result<Path> user_state_path(std::string_view name);

}  // namespace corveladm::commands::sso
