/*
 * Checks how the admin link is chosen and how the other networks' links are described and tested
 * for frame size. A MAC address in the request goes before the plan's binding, and on a
 * host-private network the NICs' own addresses and link state decide instead. Bonded NICs come
 * back as an Aggregation, single ones as a Mac. The last tests follow a port's reported MTU from
 * its text through the notes to the refusal before a restart. Facts and plans are built in memory,
 * and the port query is a lambda.
 */
#include "corvel-setupd/service/network/admin_nic.hpp"

#include <map>

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::setupd::admin_nic {
namespace {

using config::NicFact;

config::Facts facts_of(std::vector<NicFact> nics) {
  config::Facts facts;
  facts.nics = std::move(nics);
  return facts;
}

const NicFact E0{.name = "e0", .mac = "02:00:00:00:00:01", .link_up = true};
const NicFact E1{.name = "e1", .mac = "02:00:00:00:00:02", .link_up = true};
// The unspecified address must count as no address at all, so E2 is a NIC with neither link nor
// address.
const NicFact E2{
    .name = "e2", .mac = "02:00:00:00:00:03", .link_up = false, .ip4addrs = {"0.0.0.0"}};

config::Plan plan_of(bool host_private, std::optional<uint16_t> vlan = std::nullopt) {
  config::Plan plan;
  // The VLAN tag is set apart from host_private, so that a test can combine the two.
  plan.networks["admin"] = config::NetworkPlan{.host_private = host_private, .vlan = vlan};
  plan.node.emplace();
  return plan;
}

std::string message(const Result<NicLink>& link) {
  return link.error().joined();
}

TEST(AdminLink, TheRequestThenTheFactsThenThePlan) {
  const auto facts = facts_of({E0, E1, E2});
  config::Plan bonded = plan_of(false);
  // The members are listed as e1, e0, against the order of the facts; the expected member_macs
  // keep the binding's order. No LACP mode is set here, and "active" is expected.
  bonded.node->nics["external"] = {.link = "aggr1", .members = {"e1", "e0"}};
  bonded.node->nics["admin"] = {.link = "e2", .mac = "02:00:00:00:00:03"};
  const Aggregation aggr1{
      .name = "aggr1", .member_macs = {"02:00:00:00:00:02", "02:00:00:00:00:01"}, .lacp = "active"};

  // A requested MAC is read before anything is decided, and given in its normal form.
  EXPECT_EQ(admin_link("02:00:00:00:00:0A", bonded, facts).value(),
            NicLink(Mac{"02:00:00:00:00:0a"}));
  // Groups of one digit are padded: "2-0-0-0-0-a" becomes 02:00:00:00:00:0a. No NIC in the facts
  // has this address, and it is accepted all the same.
  EXPECT_EQ(admin_link("2-0-0-0-0-a", bonded, facts).value(), NicLink(Mac{"02:00:00:00:00:0a"}));
  // This MAC address belongs to e0, a member of aggr1, so the whole aggregate is the answer and
  // not the single port.
  EXPECT_EQ(admin_link("02-00-00-00-00-01", bonded, facts).value(), NicLink(aggr1));
  // Text after the address, a missing group and a leading space are each refused, and the message
  // quotes the text as it was given.
  for (const std::string bad : {"02:00:5e:00:53:01;PWN", "02:00:5e:00:53", " 02:00:00:00:00:01"})
    EXPECT_EQ(message(admin_link(bad, bonded, facts)),
              fmt::format("{} is not a MAC address", quote(bad)));
  EXPECT_EQ(admin_link("02:00:00:00:00:01", bonded, facts).value(), NicLink(aggr1));
  // A blank request counts as none, so the plan's admin binding to e2 decides.
  EXPECT_EQ(admin_link(" \t", bonded, facts).value(), NicLink(Mac{"02:00:00:00:00:03"}));
  EXPECT_EQ(message(admin_link(std::nullopt, plan_of(false, 12), facts)),
            "the admin network is tagged VLAN 12, and this installer cannot yet configure a tagged "
            "admin link");
  EXPECT_EQ(message(admin_link(std::nullopt, plan_of(false), facts)),
            "the plan binds no NIC with a MAC address to the admin network; bind one in the "
            "answers or name it in the request");

  // Host-private: the one NIC with an address, else the one with link.
  const auto private_plan = plan_of(true, 12);
  // The private plan is tagged VLAN 12 too, yet is not refused: the tag stops only a network that
  // is not host-private.
  NicFact addressed = E2;
  addressed.ip4addrs = {"0.0.0.0", "192.0.2.7"};
  EXPECT_EQ(admin_link(std::nullopt, private_plan, facts_of({E0, addressed})).value(),
            NicLink(Mac{"02:00:00:00:00:03"}));
  NicFact addressed_without_mac = addressed;
  addressed_without_mac.mac.reset();
  // A NIC without a MAC address cannot be named, so its address does not count and the choice
  // falls to e0, the one with link.
  EXPECT_EQ(admin_link(std::nullopt, private_plan, facts_of({addressed_without_mac, E0})).value(),
            NicLink(Mac{"02:00:00:00:00:01"}));
  NicFact second = E0;
  second.ip4addrs = {"192.0.2.8"};
  // Two addressed NICs are not decided by link state; the operator has to name one.
  EXPECT_EQ(message(admin_link(std::nullopt, private_plan, facts_of({second, addressed}))),
            "2 NICs have addresses (02:00:00:00:00:01, 02:00:00:00:00:03); name the one this "
            "machine is reached on");
  EXPECT_EQ(message(admin_link(std::nullopt, private_plan, facts)),
            "no NIC has an address to reach this machine on, and 2 have link; name the NIC");
  EXPECT_EQ(message(admin_link(std::nullopt, private_plan, facts_of({E2}))),
            "no NIC has an address to reach this machine on, and 0 have link; name the NIC");
}

TEST(Aggregate, MembersBeforeTheMode) {
  const auto facts = facts_of({E0, {.name = "e9"}});
  // The result holds the LACP mode on success and the error's text on failure, so one comparison
  // serves both.
  const struct {
    config::ResolvedNic binding;
    std::string_view result;
  } cases[] = {
      {{.link = "aggr0", .members = {"e0"}, .lacp = config::LacpMode::Passive}, "passive"},
      {{.link = "aggr0", .members = {"e0"}, .lacp = config::LacpMode::Off}, "off"},
      {{.link = "aggr0", .members = {"e0"}, .lacp = config::LacpMode::Unknown},
       "aggregate aggr0 has an LACP mode this installer does not know"},
      {{.link = "aggr0", .members = {"e0", "e9"}, .lacp = config::LacpMode::Unknown},
       "aggregate aggr0 member e9 has no MAC address in this machine's facts"},
      {{.link = "aggr0", .members = {"e7"}},
       "aggregate aggr0 member e7 has no MAC address in this machine's facts"},
  };
  // With e0 and e9 bound and an unknown mode, the member's error must win. e9 is in the facts
  // without a MAC address and e7 is not there at all; both give the same message.
  for (const auto& c : cases) {
    const auto aggregation = aggregate(c.binding, facts);
    EXPECT_EQ(aggregation ? aggregation->lacp : aggregation.error().joined(), c.result);
  }
}

TEST(TaggedLinks, OnlyBesideAHostPrivateAdminNetwork) {
  const auto facts = facts_of({E0, E1, E2});
  auto plan = plan_of(true);
  plan.networks["storage"] = config::NetworkPlan{.mtu = 9000};
  plan.node->nics["admin"] = {.link = "e2", .mac = "02:00:00:00:00:03"};
  plan.node->nics["storage"] = {
      .link = "aggr0", .members = {"e0", "e1"}, .lacp = config::LacpMode::Off};
  plan.node->nics["external"] = {.link = "e1", .mac = "02:00:00:00:00:02"};
  // The admin binding is left out, and the rest come ordered by network name, not as they were
  // inserted. "external" has no entry in the plan's networks, so it carries no MTU.
  EXPECT_EQ(tagged_links(plan, facts).value(),
            (std::vector<NicTag>{
                {.tag = "external", .ports = {"e1"}, .nic = Mac{"02:00:00:00:00:02"}},
                {.tag = "storage",
                 .ports = {"e0", "e1"},
                 .nic = Aggregation{.name = "aggr0",
                                    .member_macs = {"02:00:00:00:00:01", "02:00:00:00:00:02"},
                                    .lacp = "off"},
                 .mtu = 9000},
            }));
  plan.node->nics["backup"] = {.link = "e5"};
  EXPECT_EQ(tagged_links(plan, facts).error().joined(),
            "the plan binds network backup to a NIC with no MAC address");
  // The faulty "backup" binding is still in the plan, so the empty success shows that host_private
  // is looked at before the bindings.
  plan.networks["admin"].host_private = false;
  EXPECT_TRUE(tagged_links(plan, facts).value().empty());
}

TEST(FrameSize, TheLargestPossibleMtuAndTheNotes) {
  // The largest number of a range or list counts, and a piece that is no number is skipped.
  // 4294967296 is one more than 32 bits hold, so it gives nothing; one leading plus sign is
  // accepted, two are not.
  const struct {
    std::string_view possible;
    std::optional<uint32_t> mtu;
  } cases[] = {
      {"", std::nullopt},           {"9000\n", 9000},        {"1500-9000", 9000},
      {"1500,9000", 9000},          {"68-65535,abc", 65535}, {"abc", std::nullopt},
      {"4294967296", std::nullopt}, {"+9000", 9000},         {"++9000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(max_mtu(c.possible), c.mtu) << c.possible;

  MtuCheck check;
  check.note("e0", "storage", 1500, 1500);
  check.note("e1", "storage", 9000, 1500);
  // A port that reports nothing is noted only above 1500 bytes: e2 needs 1500 and passes, e3 needs
  // 1501 and is listed.
  check.note("e2", "storage", 1500, std::nullopt);
  check.note("e3", "storage", 1501, std::nullopt);
  EXPECT_EQ(check.too_small,
            std::vector<std::string>{"port e1 carries frames of at most 1500 bytes, and network "
                                     "storage needs 9000"});
  EXPECT_EQ(check.unreported,
            std::vector<std::string>{"port e3 did not report the largest frame it carries, and "
                                     "network storage needs 1501"});
}

TEST(FrameSize, ThePortsOfEachNetworkWithAnMtuBeforeTheRestart) {
  const std::map<std::string, std::optional<uint32_t>, std::less<>> reported = {
      {"e0", 9000}, {"e1", 8999}, {"e2", std::nullopt}};
  std::vector<std::string> asked;
  const LargestFrame largest = [&](std::string_view port) {
    asked.emplace_back(port);
    // The result of find is used unchecked, so a port that a case asks about must be in the table
    // above.
    return reported.find(port)->second;
  };
  const auto tag = [](std::string name, std::vector<std::string> ports,
                      std::optional<uint32_t> mtu) {
    return NicTag{.tag = std::move(name), .ports = std::move(ports), .nic = Mac{}, .mtu = mtu};
  };
  const struct {
    std::vector<NicTag> tags;
    std::string_view result;
  } cases[] = {
      {{tag("a", {"e0"}, std::nullopt), tag("b", {}, 9000)}, ""},
      {{tag("a", {"e0"}, 9000), tag("b", {"e2"}, 1500)}, ""},
      {{tag("a", {"e2"}, 1501)},
       "port e2 did not report the largest frame it carries, and network a needs 1501; the host "
       "could restart with no network"},
      {{tag("a", {"e2", "e1"}, 9000), tag("b", {"e1"}, 9000)},
       "port e1 carries frames of at most 8999 bytes, and network a needs 9000; port e1 carries "
       "frames of at most 8999 bytes, and network b needs 9000; the host would restart with no "
       "network"},
  };
  // In the last case e2 reports nothing for 9000, but the message names only the ports known to be
  // too small: a certain failure, "would", displaces a possible one, "could".
  for (const auto& c : cases) {
    const auto checked = check_port_mtus(c.tags, largest);
    EXPECT_EQ(checked ? "" : checked.error().joined(), c.result);
  }
  // The first case asks nothing, as one tag has no MTU and the other no ports. The second asks e0
  // and e2, the third e2, the last e2, e1 and e1: answers are not kept between tags.
  EXPECT_EQ(asked, (std::vector<std::string>{"e0", "e2", "e2", "e2", "e1", "e1"}));
}

}  // namespace
}  // namespace corvel::setupd::admin_nic
