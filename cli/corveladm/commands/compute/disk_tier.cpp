/*
 * Turns the text of a tier option into its enum value, or fails with that text quoted.
 */
#include "corveladm/commands/compute/disk_tier.hpp"

#include "corvel-base/unicode.hpp"

namespace corveladm::commands {

Result<admin::DataDiskTier> parse_tier(std::string_view text) {
  if (auto tier = record::from_wire_name<admin::DataDiskTier>(text)) return *tier;
  return fail("tier {} is not performance or standard", quote(text));
}

}  // namespace corveladm::commands
