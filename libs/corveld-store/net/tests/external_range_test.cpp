// An external range's MTU against its NIC tag, and its purposes, gateways and reserved addresses.
#include "corveld-store/net/external_range.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// Checks the rules an external range must meet before it is accepted: its MTU against that of its
// NIC tag, then its purposes, gateways and reserved addresses. The helper wraps a case's members
// in a minimal request, reads it and returns the first refusal, or "ok". A request that fails to
// parse is marked "unread: ", so a typing error in a case cannot pass for a refusal by the rules.
std::string refusal(std::string_view members) {
  auto range = record::from_json<NewExternalSubnet>(fmt::format(
      R"({{"name":"pub","nic_tag":"7d444840-9dc0-11d1-b245-5ffdce74fad2",{}}})", members));
  if (!range) return "unread: " + range.error().message();
  auto checked = external_range_purposes(*range);
  return checked ? "ok" : checked.error().message();
}

TEST(ExternalRange, AnMtuMayNotExceedItsNicTags) {
  // Equal to the tag's MTU is still allowed, and so is a range that names no MTU.
  EXPECT_TRUE(external_range_mtu(1500, 1500));
  EXPECT_TRUE(external_range_mtu(std::nullopt, 1500));
  EXPECT_EQ(external_range_mtu(9000, 1500).error().message(),
            "conflict: range mtu 9000 exceeds the nic tag's 1500");
}

// The order of checks decides the text. The first case also lacks a NAT gateway address, yet the
// unrecognized purpose is reported; with both blocks and no gateways, IPv4 is named first. Of two
// reserved addresses outside the block, the first listed is named. A reserved IPv6 address is not
// checked when the range has no IPv6 block.
TEST(ExternalRange, PurposesGatewaysAndReservedAddressesInOrder) {
  const struct {
    std::string_view members, want;
  } cases[] = {
      {R"("purposes":["nat-gateway","anycast"],"ipv4_block":"203.0.113.0/24")",
       "conflict: external range purposes contain an unrecognized value"},
      {R"("purposes":["nat-gateway"],"ipv4_block":"203.0.113.0/24","ipv6_block":"2001:db8::/64")",
       "conflict: a nat-gateway range with an ipv4_block needs gateway_ipv4"},
      {R"("purposes":["nat-gateway"],"ipv6_block":"2001:db8::/64")",
       "conflict: a nat-gateway range with an ipv6_block needs gateway_ipv6"},
      {R"("purposes":["floating-ip"],"ipv4_block":"203.0.113.0/24")", "ok"},
      {R"("purposes":[],"ipv4_block":"203.0.113.0/24","gateway_ipv4":"198.51.100.1")",
       "conflict: gateway_ipv4 198.51.100.1 is outside ipv4_block 203.0.113.0/24"},
      {R"("purposes":[],"ipv6_block":"2001:db8::/64","gateway_ipv6":"2001:db9::1")",
       "conflict: gateway_ipv6 2001:db9::1 is outside ipv6_block 2001:db8::/64"},
      {R"("purposes":[],"ipv4_block":"203.0.113.9/24","reserved_ipv4":["203.0.113.5","10.0.0.1","10.0.0.2"])",
       "conflict: reserved address 10.0.0.1 is outside ipv4_block 203.0.113.9/24"},
      {R"("purposes":[],"ipv4_block":"0.0.0.0/0","reserved_ipv4":["10.0.0.1"],"reserved_ipv6":["fd00::1"])",
       "ok"},
      {R"("purposes":[],"ipv6_block":"2001:db8::/64","reserved_ipv6":["2001:db8:1::1"])",
       "conflict: reserved address 2001:db8:1::1 is outside ipv6_block 2001:db8::/64"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.members), c.want) << c.members;
}

}  // namespace
}  // namespace corvel::store
