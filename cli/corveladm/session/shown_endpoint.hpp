// An endpoint as messages show it. A URL may carry a password, which must not reach a terminal or
// a log.
#pragma once

#include <string>
#include <string_view>

namespace corveladm {

/// `endpoint` as it was given, with "***" in place of a password. It need not be a valid URL.
std::string shown_endpoint(std::string_view endpoint);

}  // namespace corveladm
