// The X.509 structure of a certificate, without its dates, signature or chain.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::crypto {

/// Whether the DER bytes are exactly one well-formed certificate, the form in which one can stand
/// as a trust anchor. Fails with the library's one-line reason.
Result<> check_certificate_der(std::string_view der);

}  // namespace corvel::crypto
