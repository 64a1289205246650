// A value of the wrong kind where a record belongs names the record, or the union and the
// variant, as declared.
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/net/boot_networking.hpp"
#include "corveld-store/net/edge_cluster.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/nat_gateway.hpp"
#include "corveld-store/net/nic_tags.hpp"
#include "corveld-store/net/routes.hpp"
#include "corveld-store/net/ssh_relay.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {
namespace {

// Feeds JSON of the wrong kind to a reader and cuts out of the error the name of the type it
// expected. The helper returns what stands between "expected " and " at line", so a test states
// only the name. Text that reads after all gives "read", and a message without "expected " comes
// back whole, so either shows up in a failed comparison.
template <class T>
std::string expected_of(std::string_view json) {
  auto read = record::from_json<T>(json);
  if (read) return "read";
  const auto& message = read.error().message();
  const auto from = message.find("expected ");
  const auto to = message.find(" at line");
  // The 9 is the length of "expected ". Without " at line" the count is still larger than what
  // remains, so the rest of the message is taken.
  return from == std::string::npos ? message : message.substr(from + 9, to - from - 9);
}

// Plain records are named alone, while a variant of a union carries the union's name in front.
TEST(DecodingTexts, NameTheTypeAsDeclared) {
  EXPECT_EQ(expected_of<Vpc>(R"("vpc")"), "struct Vpc");
  EXPECT_EQ(expected_of<SubnetUpdate>("7"), "struct SubnetUpdate");
  EXPECT_EQ(expected_of<NetworkingSpec>("true"), "struct NetworkingSpec");
  EXPECT_EQ(expected_of<SshRelay>("1"), "struct SshRelay");
  EXPECT_EQ(expected_of<CnNicTagInventory>("1"), "struct CnNicTagInventory");
  EXPECT_EQ(expected_of<RouteTarget::NatGateway>("1"), "struct variant RouteTarget::NatGateway");
  EXPECT_EQ(expected_of<FirewallRuleUpdate>("1"), "struct FirewallRuleUpdate");
  EXPECT_EQ(expected_of<FirewallTarget::Tag>("1"), "struct variant FirewallTarget::Tag");
  EXPECT_EQ(expected_of<NatGatewayRecord>("1"), "struct NatGatewayRecord");
  EXPECT_EQ(expected_of<EdgeClusterResource::FloatingIp>("1"),
            "struct variant EdgeClusterResource::FloatingIp");
}

}  // namespace
}  // namespace corvel::store
