// The link name of a sandbox zone's VNIC, and the rule for a datalink name.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "corvel-base/uuid.hpp"

namespace corvel::quarn::sandbox {

class VnicName {
 public:
  /// "sb", the instance UUID as 25 base-36 digits, "_0": 29 characters, below the limit of 31.
  static VnicName for_instance(const Uuid& instance);

  const std::string& str() const { return name_; }

  bool operator==(const VnicName&) const = default;

 private:
  explicit VnicName(std::string name) : name_(std::move(name)) {}

  std::string name_;
};

/// 1 to 31 letters, digits, "." and "_", not starting with a digit, ending in an instance number
/// without a leading zero.
bool is_valid_link_name(std::string_view name);

}  // namespace corvel::quarn::sandbox

/// The name as it stands; width and alignment are not applied.
template <>
struct fmt::formatter<corvel::quarn::sandbox::VnicName> {
  constexpr auto parse(fmt::format_parse_context& context) {
    auto it = context.begin();
    while (it != context.end() && *it != '}') ++it;
    return it;
  }
  auto format(const corvel::quarn::sandbox::VnicName& name, fmt::format_context& context) const {
    return fmt::format_to(context.out(), "{}", name.str());
  }
};
