// Points of the NIST prime curves, as public keys carry them.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::crypto {

enum class NistCurve { P256, P384, P521 };

/// Whether the octets (SEC 1 form) are a point of the curve other than infinity.
Result<> check_ec_point(NistCurve curve, std::string_view octets);

}  // namespace corvel::crypto
