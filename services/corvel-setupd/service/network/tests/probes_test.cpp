/*
 * Checks the probes' parsing and wording on fixed text and plans, without running a command.
 */
#include "corvel-setupd/service/network/probes.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd::preflight {
namespace {

TEST(Probes, ReadTheHostsAddressesAndDefaultGateway) {
  // Two lines survive. Loopback, IPv6, the prefix 33, the unspecified address and the line without
  // an address are each dropped without costing the others.
  const auto addresses = parse_addresses(
      "e1000g0/admin:static:10.1.2.3/24\n"
      "lo0/loop:static:127.0.0.1/8\r\n"
      "net1/_a:dhcp:192.168.5.20/24\n"
      "net1/local:addrconf:fe80\\:\\:1/10\n"
      "net2/wide:static:10.9.9.9/33\n"
      "net3/zero:static:0.0.0.0/0\n"
      "net4/short:static\n");
  EXPECT_EQ(addresses,
            (std::vector<Current>{
                {.link = "e1000g0", .address = *Ipv4Addr::parse("10.1.2.3"), .prefix = 24},
                {.link = "net1",
                 .address = *Ipv4Addr::parse("192.168.5.20"),
                 .prefix = 24,
                 .dhcp = true}}));

  EXPECT_EQ(parse_default_gateway("   route to: default\n   gateway: 10.0.0.1\n"),
            *Ipv4Addr::parse("10.0.0.1"));
  EXPECT_EQ(parse_default_gateway("gateway: none\ngateway: 10.0.0.1\n"), std::nullopt);
  EXPECT_EQ(parse_default_gateway("Gateway: 10.0.0.1\n"), std::nullopt);
}

TEST(Probes, TellATimeDifferenceRoughly) {
  // The unit is chosen before rounding: 119.6 is still under two minutes and reads "120 seconds",
  // while 150 is 2.5 minutes and rounds up to 3.
  const struct {
    double seconds;
    std::string_view text;
  } cases[] = {{-90, "90 seconds"}, {100, "100 seconds"}, {119.6, "120 seconds"},
               {150, "3 minutes"},  {3'600, "1 hours"},   {7'200, "2 hours"},
               {172'800, "2 days"}};
  for (const auto& c : cases) EXPECT_EQ(roughly(c.seconds), c.text) << c.seconds;
}

TEST(Probes, TheConsoleTakesALeaseOnlyOnAHostPrivateAdminNetworkWithoutALan) {
  config::Plan plan;
  EXPECT_FALSE(console_takes_a_lease(plan));
  plan.networks["admin"].host_private = true;
  EXPECT_TRUE(console_takes_a_lease(plan));
  plan.lan.emplace();
  EXPECT_FALSE(console_takes_a_lease(plan));
}

}  // namespace
}  // namespace corvel::setupd::preflight
