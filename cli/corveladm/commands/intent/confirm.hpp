// The question before a proposal or an approval.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::intent {

/// Asks on the terminal; the default answer is no. Unlike elsewhere, having no terminal is a plain
/// failure and not bad usage: scripts rely on the exit status.
Result<bool> confirm(std::string_view question);

}  // namespace corveladm::intent
