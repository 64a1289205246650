#include "corvel-setupd/service/storage/node_config.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-settings/settings.hpp"

namespace corvel::setupd::system_pool {
namespace {

using admin_nic::Aggregation;
using admin_nic::Mac;
using admin_nic::NicLink;
using admin_nic::NicTag;

const std::array<std::string, 2> RESOLVERS = {"192.0.2.53", "2001:db8::53"};
const Aggregation AGGR0{
    .name = "aggr0", .member_macs = {"02:00:00:00:00:01", "02:00:00:00:00:02"}, .lacp = "active"};

struct Inputs {
  NicLink admin = Mac{"02:00:00:00:00:0a"};
  std::array<std::string, 2> resolvers = RESOLVERS;
  std::string hostname = "headnode1";
  std::vector<std::string> time_servers;
  std::vector<NicTag> tags;
  std::optional<config::PlannedAddress> address;

  Result<std::string> render() const {
    return usbkey_config({.admin = admin,
                          .resolvers = resolvers,
                          .hostname = hostname,
                          .time_servers = time_servers,
                          .tags = tags,
                          .address = address ? &*address : nullptr});
  }
};

TEST(NodeConfig, ASingleNicByDhcp) {
  EXPECT_EQ(Inputs{}.render().value(),
            fmt::format("#\n# This file was auto-generated and must be source-able by bash.\n#\n\n"
                        "admin_nic=02:00:00:00:00:0a\n"
                        "admin_ip=dhcp\n"
                        "headnode_default_gateway=none\n"
                        "\n"
                        "dns_resolvers=192.0.2.53,2001:db8::53\n"
                        "dns_domain=local\n"
                        "\n"
                        "ntp_hosts={}\n"
                        "compute_node_ntp_hosts=dhcp\n"
                        "\n"
                        "hostname=headnode1\n"
                        "\n"
                        "smt_enabled=true\n"
                        "\n",
                        settings::SETUPD_NTP_HOST));
}

TEST(NodeConfig, AggregationsTagsAndAStaticAddressSourceInBash) {
  const Aggregation other{.name = "aggr1", .member_macs = {"02:00:00:00:00:03"}, .lacp = "off"};
  Inputs inputs{.admin = AGGR0,
                .time_servers = {"ntp1.example", "ntp2.example"},
                .tags = {{.tag = "external", .nic = AGGR0, .mtu = 9000},
                         {.tag = "storage", .nic = other},
                         {.tag = "underlay", .nic = Mac{"02:00:00:00:00:04"}, .mtu = 1500}},
                .address = config::PlannedAddress{
                    .ip = "192.0.2.10", .prefix_len = 24, .gateway = "192.0.2.1"}};
  const std::string text = inputs.render().value();
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "config";
  ASSERT_TRUE(write_atomic(path, text));
  const auto sourced = run_process(
      {.argv = {"bash", "-u", "-c",
                "source \"$1\"; printf '%s|' \"$admin_nic\" \"$aggr0_aggr\" \"$aggr0_lacp_mode\" "
                "\"$external_nic\" \"$external_mtu\" \"$aggr1_aggr\" \"$aggr1_lacp_mode\" "
                "\"$storage_nic\" \"$underlay_nic\" \"$underlay_mtu\" \"$admin_ip\" "
                "\"$admin_netmask\" \"$admin_network\" \"$headnode_default_gateway\" "
                "\"$dns_resolvers\" \"$dns_domain\" \"$ntp_hosts\" \"$compute_node_ntp_hosts\" "
                "\"$hostname\" \"$smt_enabled\"",
                "bash", path.string()},
       .timeout = 60s});
  ASSERT_TRUE(sourced);
  EXPECT_TRUE(sourced->status.success()) << sourced->err;
  EXPECT_EQ(sourced->out,
            "aggr0|02:00:00:00:00:01,02:00:00:00:00:02|active|aggr0|9000|02:00:00:00:00:03|off|"
            "aggr1|02:00:00:00:00:04|1500|192.0.2.10|255.255.255.0|192.0.2.0|192.0.2.1|"
            "192.0.2.53,2001:db8::53|local|ntp1.example,ntp2.example|192.0.2.10|headnode1|true|");
  // The admin aggregation is written once; a tag bound to it names it only.
  EXPECT_EQ(text.find("aggr0_aggr="), text.rfind("aggr0_aggr="));
  EXPECT_EQ(text.find("storage_mtu"), std::string::npos);
}

TEST(NodeConfig, MasksAtTheEndsOfThePrefixRange) {
  const struct {
    std::string ip;
    uint8_t prefix_len;
    std::string_view lines;
  } cases[] = {
      {"192.0.2.10", 32,
       "admin_ip=192.0.2.10\nadmin_netmask=255.255.255.255\nadmin_network=192.0.2.10\n"
       "headnode_default_gateway=none\n"},
      {"192.0.2.10", 0, "admin_ip=192.0.2.10\nadmin_netmask=0.0.0.0\nadmin_network=0.0.0.0\n"},
      {"192.0.2.10", 33, "admin_netmask=0.0.0.0\n"},
      {"192.0.02.10", 8, "admin_ip=0.0.0.0\nadmin_netmask=255.0.0.0\n"},
  };
  for (const auto& c : cases) {
    Inputs inputs{.address = config::PlannedAddress{.ip = c.ip, .prefix_len = c.prefix_len}};
    EXPECT_NE(inputs.render().value().find(c.lines), std::string::npos) << c.lines;
  }
}

TEST(NodeConfig, TheFirstValueThatCannotStandUnquotedIsRefused) {
  const auto refusal = [](auto change) {
    Inputs inputs;
    change(inputs);
    return inputs.render().error().joined();
  };
  const struct {
    std::function<void(Inputs&)> change;
    std::string_view refusal;
  } cases[] = {
      {[](Inputs& i) { i.hostname = "head node"; },
       R"(the hostname is "head node", which cannot go in the node configuration)"},
      {[](Inputs& i) { i.hostname = ""; },
       R"(the hostname is "", which cannot go in the node configuration)"},
      {[](Inputs& i) { i.tags = {{.tag = "a=b", .nic = Mac{"m"}}}; },
       R"(a NIC tag is "a=b", which cannot go in the node configuration)"},
      {[](Inputs& i) { i.resolvers[1] = "192.0.2.0/24"; },
       R"(a DNS resolver is "192.0.2.0/24", which cannot go in the node configuration)"},
      {[](Inputs& i) { i.time_servers = {"ntp.exämple"}; },
       R"(a time server is "ntp.exämple", which cannot go in the node configuration)"},
      {[](Inputs& i) {
         i.address = config::PlannedAddress{.ip = "x y", .prefix_len = 24, .gateway = "$(id)"};
       },
       R"-(the gateway is "$(id)", which cannot go in the node configuration)-"},
      {[](Inputs& i) {
         i.admin = Aggregation{.name = "aggr0", .member_macs = {"a\"b"}, .lacp = "active"};
       },
       R"(an aggregation member is "a\"b", which cannot go in the node configuration)"},
      // Links before tag names, tag names before resolvers, the admin link before the tags'.
      {[](Inputs& i) {
         i.admin = Mac{"a;b"};
         i.tags = {{.tag = "x y", .nic = Aggregation{.name = "ag/1", .lacp = "off"}}};
         i.resolvers[0] = "a b";
       },
       R"(a NIC's MAC address is "a;b", which cannot go in the node configuration)"},
      {[](Inputs& i) {
         i.tags = {{.tag = "x y", .nic = Aggregation{.name = "ag1", .lacp = "of\nf"}}};
         i.resolvers[0] = "a b";
       },
       R"(an aggregation's LACP mode is "of\nf", which cannot go in the node configuration)"},
      {[](Inputs& i) {
         i.tags = {{.tag = "x y", .nic = Mac{"m"}}};
         i.resolvers[0] = "a b";
       },
       R"(a NIC tag is "x y", which cannot go in the node configuration)"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.change), c.refusal);
}

}  // namespace
}  // namespace corvel::setupd::system_pool
