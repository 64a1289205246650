/*
 * Checks the spelling of a zone apex, refusing a bad name rather than correcting it.
 */
#include "corveld-store/net/dns_zone_name.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"

namespace corvel::store {

Result<> validate_dns_zone_name(std::string_view name) {
  if (name.empty()) return Error("zone name is empty");
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  };
  if (!std::ranges::all_of(name, allowed)) {
    return Error(fmt::format("zone name {} contains characters outside [a-z0-9.-]", quote(name)));
  }
  // The test for an empty name must come first, as front() and back() need a character.
  // "example.com." and "a..b" fail here.
  if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos) {
    return Error(fmt::format("zone name {} has an empty label", quote(name)));
  }
  return {};
}

}  // namespace corvel::store
