// The JSON forms of the boot networking records: what the writers leave out decides whether two
// specifications compare equal, and the readers take the admin client's sparser form.
#include "corveld-store/net/boot_networking.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// Compares the JSON of the boot networking records as exact text, and reads them back. A
// specification always writes its nine basic keys, with null or an empty container for what is
// unset, while the bond and the extra links appear only when present. The reader needs just the
// netmask and fills in the rest. It checks form, such as integer widths and address syntax, and
// leaves policy limits to a later validation.
TEST(NetworkingSpec, ANetmaskAloneReadsAndWritesTheNineKeyForm) {
  auto spec = record::from_json<NetworkingSpec>(R"({"netmask":"255.255.255.0"})");
  ASSERT_TRUE(spec) << spec.error().message();
  EXPECT_EQ(
      record::to_json(*spec),
      R"({"netmask":"255.255.255.0","gateway":null,"resolvers":[],"routes":{},)"
      R"("hostname":null,"dns_domain":null,"datacenter_name":null,"vlan_id":null,"mtu":null})");
}

// A full round trip: whatever the writer leaves out must read back as the same default, or the
// final comparison fails.
TEST(NetworkingSpec, BondAndExtraLinksTravelWhole) {
  const NetworkingSpec spec{
      .netmask = *Ipv4Addr::parse("255.255.252.0"),
      .gateway = *Ipv4Addr::parse("10.1.0.1"),
      .resolvers = {*Ipv4Addr::parse("10.1.0.2")},
      .routes = {{"192.168.0.0/16", *Ipv4Addr::parse("10.1.0.3")}},
      .mtu = 9000,
      .aggregation = CnAggregation{.name = "aggr0",
                                   .lacp_mode = "active",
                                   .member_macs = {"02:00:00:00:00:01", "02:00:00:00:00:02"}},
      .extra_nic_tags = {{.tag = "external", .mtu = 1500}},
      .extra_aggregations = {{.aggr_name = "aggr1",
                              .lacp_mode = "off",
                              .member_macs = {"02:00:00:00:00:03", "02:00:00:00:00:04"},
                              .nic_tags = {{.tag = "underlay"}}}},
      .extra_nic_links = {{.mac = "02:00:00:00:00:05", .nic_tags = {{.tag = "storage"}}}},
  };
  const auto json = record::to_json(spec);
  // A tag without an MTU is written with its tag alone, not with a null MTU.
  EXPECT_NE(json.find(R"("nic_tags":[{"tag":"underlay"}])"), std::string::npos) << json;
  EXPECT_EQ(record::from_json<NetworkingSpec>(json).value(), spec);
}

// The numeric cases sit just outside an unsigned 16-bit field: 65536 is one above the maximum and
// -1 one below the minimum. A repeated key is refused even when both values agree.
TEST(NetworkingSpec, ReadingRefusesWhatIsNotItsForm) {
  const struct {
    std::string_view json;
    std::string_view error;
  } cases[] = {
      {R"({"gateway":"10.0.0.1"})", "missing field `netmask`"},
      {R"({"netmask":"255.0.0.0","mtu":65536})", "integer `65536`, expected u16"},
      {R"({"netmask":"255.0.0.0","vlan_id":-1})", "integer `-1`, expected u16"},
      {R"({"netmask":"255.0.0.0","gateway":"fd00::1"})", "invalid IPv4 address"},
      {R"({"netmask":"255.0.0.0","netmask":"255.0.0.0"})", "duplicate field `netmask`"},
      {R"({"netmask":"255.0.0.0","aggregation":{"name":"aggr0","lacp_mode":"active"}})",
       "missing field `member_macs`"},
      {R"("255.0.0.0")", "expected struct NetworkingSpec"},
  };
  for (const auto& c : cases) {
    auto read = record::from_json<NetworkingSpec>(c.json);
    ASSERT_FALSE(read) << c.json;
    // The expected text need only occur somewhere in the message, so the table does not fix the
    // wording around it.
    EXPECT_NE(read.error().message().find(c.error), std::string::npos)
        << c.json << ": " << read.error().message();
  }
}

TEST(NetworkingSpec, PolicyRulesAreNotTheReadersToEnforce) {
  // A tag MTU out of the policy's bounds, a one-member bond and an empty tag list all read; the
  // boot policy's validation refuses them.
  auto spec = record::from_json<NetworkingSpec>(
      R"({"netmask":"255.0.0.0","aggregation":null,"extra_nic_tags":[{"tag":"admin","mtu":1000}],)"
      R"("extra_aggregations":[{"aggr_name":"aggr1","lacp_mode":"on","member_macs":["x"],)"
      R"("nic_tags":[]}]})");
  ASSERT_TRUE(spec) << spec.error().message();
  // An explicit null for the bond reads the same as leaving the key out.
  EXPECT_FALSE(spec->aggregation);
  EXPECT_EQ(spec->extra_nic_tags.front().mtu, 1000);
}

// Two kinds of absence differ in the output: an unset gateway is written as null, while an unset
// domain has no key at all.
TEST(CnBootNetwork, AbsentGatewayIsNullAndAbsentDomainIsLeftOut) {
  const CnBootNetwork pool{.ipv4_block = *Cidr::parse("10.9.0.0/22"),
                           .provision_start_ipv4 = *Ipv4Addr::parse("10.9.0.10"),
                           .provision_end_ipv4 = *Ipv4Addr::parse("10.9.3.250")};
  EXPECT_EQ(record::to_json(pool),
            R"({"ipv4_block":"10.9.0.0/22","provision_start_ipv4":"10.9.0.10",)"
            R"("provision_end_ipv4":"10.9.3.250","gateway":null,"resolvers":[]})");
  EXPECT_EQ(record::to_json(CnNicTag{.tag = "external"}), R"({"tag":"external"})");
}

}  // namespace
}  // namespace corvel::store
