#include "corveladm/commands/network/address_family.hpp"

#include <gtest/gtest.h>

namespace corveladm::commands {
namespace {

TEST(AddressFamily, IgnoresCaseAndOneLeadingIp) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"v4", "v4"},
      {"IPv6", "v6"},
      {"IPV5", "invalid variant: v5"},
      {"ipipv4", "invalid variant: ipv4"},
  };
  for (const auto& [text, expected] : cases) {
    const auto family = parse_address_family(text);
    EXPECT_EQ(family ? record::wire_name(*family) : family.error().message(), expected);
  }
}

}  // namespace
}  // namespace corveladm::commands
