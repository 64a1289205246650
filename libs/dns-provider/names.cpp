/*
 * Brings DNS names into one form and splits off the part before a zone. `relative_owner` compares
 * bytes, so both its names should have been through `canonical_fqdn`, or a difference in case puts
 * a name outside its zone.
 */
#include "dns-provider/names.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "dns-provider/provider.hpp"

namespace corvel::dns {
namespace {

constexpr size_t LONGEST_NAME = 253;
constexpr size_t LONGEST_LABEL = 63;

bool is_valid_label(std::string_view label) {
  return !label.empty() && label.size() <= LONGEST_LABEL && !label.starts_with('-') &&
         !label.ends_with('-') &&
         all_bytes(label, [](char c) { return is_alnum(c) || c == '-' || c == '_'; });
}

}  // namespace

Result<std::string> canonical_fqdn(std::string_view name) {
  // White space goes first, as it may hide final dots. The length is checked afterwards, so 253
  // characters and a final dot still pass.
  auto canonical = ascii_lower(trim_end(trim(name), '.'));
  if (canonical.empty() || canonical.size() > LONGEST_NAME) {
    return invalid_configuration("DNS name is empty or too long");
  }
  if (!std::ranges::all_of(split(canonical, "."), is_valid_label)) {
    return invalid_configuration(fmt::format("{} is not a valid DNS name", quote(canonical)));
  }
  return canonical;
}

Result<std::string> relative_owner(std::string_view zone, std::string_view name) {
  zone = trim_end(zone, '.');
  name = trim_end(name, '.');
  if (name == zone) return "@";

  // The dot in the suffix keeps "badzone.test" out of "zone.test".
  const auto owner = strip_suffix(name, fmt::format(".{}", zone));
  if (owner && !owner->empty()) return std::string(*owner);
  return invalid_configuration(
      fmt::format("challenge name {} is not inside zone {}", quote(name), quote(zone)));
}

}  // namespace corvel::dns
