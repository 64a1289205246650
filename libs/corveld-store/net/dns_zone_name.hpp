// The name rule for the apex of a DNS zone that the data center serves, stored fully qualified
// without its trailing dot.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::store {

/// Lower-case letters, digits, dots and hyphens, with no empty label. Upper case is refused, not
/// folded. The refusal is a bare text for the caller to wrap.
Result<> validate_dns_zone_name(std::string_view name);

}  // namespace corvel::store
