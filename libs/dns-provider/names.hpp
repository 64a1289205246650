// The DNS names that providers are asked about.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::dns {

/// The name in lower case, without surrounding white space and final dots. Labels may hold
/// underscores, as "_acme-challenge" does.
Result<std::string> canonical_fqdn(std::string_view name);

/// What stands before the zone in `name`, or "@" for the zone itself. Give it canonical names.
Result<std::string> relative_owner(std::string_view zone, std::string_view name);

}  // namespace corvel::dns
