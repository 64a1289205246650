/*
 * Checks that the ports a plan declares for a bond are the ports the host's aggregation is really
 * over. One helper builds a plan, the other builds host facts, and check_founder_bonds compares
 * the two and either passes or refuses with a message for the operator.
 */
#include "corveladm/setup/founder_bonds.hpp"

#include <gmock/gmock.h>

namespace corveladm::setup {
namespace {

using ::testing::HasSubstr;
namespace config = corvel::config;

/// A host whose aggr0 is over the ports named, in the facts' order.
config::Facts host_with(std::vector<std::string> ports) {
  config::Facts facts;
  // This NIC belongs to no aggregation, so it must not be counted among the ports of aggr0.
  facts.nics.push_back({.name = "igc9"});
  for (auto& port : ports) facts.nics.push_back({.name = port, .aggregated_into = "aggr0"});
  return facts;
}

config::Plan bonding(std::vector<std::string> members) {
  config::Plan plan;
  plan.node = config::NodePlan{};
  // A network with a link but no members has no bond to compare and must not cause a refusal.
  plan.node->nics["admin"] = {.link = "igc9"};
  plan.node->nics["external"] = {.link = "aggr0", .members = std::move(members)};
  return plan;
}

TEST(FounderBonds, TheHostsBondMustBeOverTheSamePortsInAnyOrder) {
  EXPECT_TRUE(check_founder_bonds(bonding({"igc1", "igc0"}), host_with({"igc0", "igc1"})));
  // A plan without a node passes even when the host facts are empty.
  EXPECT_TRUE(check_founder_bonds(config::Plan{}, config::Facts{}));

  struct Case {
    std::vector<std::string> members, ports;
    std::string refusal;
  };
  // The cases cover a different port, a port the plan does not list, and no ports at all. In the
  // last one no NIC names aggr0, so the bond is reported as not existing and not as a mismatch.
  const Case cases[] = {
      {{"igc0", "igc1"},
       {"igc0", "igc2"},
       "network `external` resolves to link aggregation aggr0 with members igc0 + igc1, but the "
       "host's aggr0 is over igc0 + igc2. Reconfigure the bond in /usbkey/config (or amend the "
       "answers), reboot, and re-run setup."},
      {{"igc0"}, {"igc0", "igc1"}, "members igc0, but the host's aggr0 is over igc0 + igc1."},
      {{"igc0", "igc1"},
       {},
       "resolves to link aggregation aggr0 (igc0 + igc1), but aggr0 does not "
       "exist on this machine."},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(check_founder_bonds(bonding(c.members), host_with(c.ports)).error().message(),
                HasSubstr(c.refusal));
  }
}

}  // namespace
}  // namespace corveladm::setup
