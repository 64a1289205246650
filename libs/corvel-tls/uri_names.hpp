// The URIs among the subject alternative names of a certificate, by which services name themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::tls {

/// In the certificate's order. `der` must be one certificate and nothing more.
Result<std::vector<std::string>> uri_names(std::string_view der);

}  // namespace corvel::tls
