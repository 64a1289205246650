/*
 * Checks how the admin network's settings are read and refused: the fallback to two resolvers, the
 * text and the checking of a resolver list, the lookup of a link by its MAC address, the refusal
 * drawn from a plan's findings, and the resolvers and ports the console deals with. The calls take
 * literal values and compare whole results or messages, so a changed wording fails here too.
 */
#include "corvel-setupd/service/network/admin_network.hpp"

#include <gtest/gtest.h>

#include "corvel-setupd/service/network/host_resolvers.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"

namespace corvel::setupd {
namespace {

TEST(AdminNetwork, ResolversAndTheirFile) {
  using Servers = std::vector<std::string>;
  EXPECT_EQ(storage::two_resolvers({}), (std::array<std::string, 2>{"8.8.8.8", "8.8.4.4"}));
  // A missing second server is filled with the second default, not the first.
  EXPECT_EQ(storage::two_resolvers({"192.0.2.53"}),
            (std::array<std::string, 2>{"192.0.2.53", "8.8.4.4"}));
  // The third server is dropped, and the texts pass unchecked: refusing a bad one is left to
  // check_resolvers.
  EXPECT_EQ(storage::two_resolvers({"a", "b", "c"}), (std::array<std::string, 2>{"a", "b"}));
  EXPECT_EQ(netup::resolv_conf({"192.0.2.53", "2001:db8::1"}),
            "nameserver 192.0.2.53\nnameserver 2001:db8::1\n");
  EXPECT_EQ(netup::resolv_conf({}), "");

  EXPECT_TRUE(netup::check_resolvers(Servers{"192.0.2.53", "2001:db8::1"}));
  // A line break inside a server would add a line of its own to resolv.conf, here a search domain.
  // The message shows the break as a backslash and an "n", so it stays on one line.
  EXPECT_EQ(netup::check_resolvers(Servers{"192.0.2.53", "1.1.1.1\nsearch evil.example"})
                .error()
                .joined(),
            R"(the DNS server "1.1.1.1\nsearch evil.example" is not an IP address)");
  EXPECT_FALSE(netup::check_resolvers(Servers{"dns.example"}));
}

TEST(AdminNetwork, TheLinkOfABoundMac) {
  const std::vector<config::NicFact> nics = {
      {.name = "e0", .mac = "not a mac"},
      {.name = "e1"},
      {.name = "e2", .mac = "00:1b:21:0a:0b:0c"},
      {.name = "e3", .mac = "00:1b:21:0a:0b:0c"},
  };
  // e0 and e1 have no usable MAC address and are passed over; e2 and e3 share one, and the first
  // wins. Case and the kind of separator do not matter.
  EXPECT_EQ(netup::link_named("00-1B-21-0A-0B-0C", nics).value(), "e2");
  EXPECT_EQ(netup::link_named("00:1b:21:0a:0b", nics).error().joined(),
            R"("00:1b:21:0a:0b" is not a MAC address)");
  EXPECT_EQ(netup::link_named("00:1B:21:0a:0b:0d", nics).error().joined(),
            "no NIC on this machine has the MAC address 00:1B:21:0a:0b:0d");
}

TEST(ListRules, AdminFindingsResolverPiecesAndConsolePorts) {
  using config::Severity;
  const std::vector<config::Finding> findings = {
      {.severity = Severity::Error, .path = "/nodes/0/nics/admin", .message = "a"},
      {.severity = Severity::Warning, .path = "/nodes/0/nics/admin", .message = "warned"},
      {.severity = Severity::Error, .path = "/nodes/0/nics/admin/members/1", .message = "b"},
      {.severity = Severity::Error, .path = "/nodes/0/nics/adminx", .message = "c"},
      {.severity = Severity::Error, .path = "/nodes/10/nics/admin", .message = "ten"},
  };
  // Errors at the admin path or below it are joined in their order, and the warning is left out.
  // "adminx" counts as well, since only the start of the path is compared.
  EXPECT_EQ(netup::admin_nic_refusal(findings, 0),
            "the admin NIC the answers bind cannot be used: a; b; c");
  // "/nodes/1" also begins "/nodes/10", so node 1 must not be given node 10's error.
  EXPECT_EQ(netup::admin_nic_refusal(findings, 1), std::nullopt);
  EXPECT_EQ(netup::admin_nic_refusal(findings, 10),
            "the admin NIC the answers bind cannot be used: ten");

  EXPECT_EQ(netask::resolver_pieces(",8.8.8.8,,  1.1.1.1 ,"),
            (std::vector<std::string>{"8.8.8.8", "1.1.1.1"}));
  // U+3000, the ideographic space, separates like an ASCII one.
  EXPECT_EQ(netask::resolver_pieces("8.8.8.8\u30001.1.1.1"),
            (std::vector<std::string>{"8.8.8.8", "1.1.1.1"}));
  EXPECT_TRUE(netask::resolver_pieces(" , ,").empty());
  // A semicolon does not separate, so the text stays one piece.
  EXPECT_EQ(netask::resolver_pieces("8.8.8.8;1.1.1.1"),
            std::vector<std::string>{"8.8.8.8;1.1.1.1"});

  const auto ports = netask::console_ports(
      {{.name = "e0", .aggregated_into = "aggr0"}, {.name = "e1"}, {.name = "e2"}});
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "e1");
  EXPECT_EQ(ports[1].name, "e2");
}

}  // namespace
}  // namespace corvel::setupd
