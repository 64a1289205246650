/*
 * Lowercases the text, drops one leading "ip" if there is one, and looks up the rest as a wire
 * name, so "IPv6" is looked up as "v6".
 */
#include "corveladm/commands/network/address_family.hpp"

#include "corvel-base/text.hpp"

namespace corveladm::commands {

Result<admin::AddressFamily> parse_address_family(std::string_view text) {
  const auto lower = ascii_lower(text);
  const auto name = strip_prefix(lower, "ip").value_or(lower);
  if (auto family = record::from_wire_name<admin::AddressFamily>(name)) return *family;
  return fail("invalid variant: {}", name);
}

}  // namespace corveladm::commands
