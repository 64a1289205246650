/*
 * Checks how one external range picks an address and how a pool walks its ranges, along with the
 * address kept on overlay subnets for platform zones and the naming of pools. A range hands out
 * its lowest free address and files the holder as purpose and id; a release must name that same
 * pair. Refusals come in two sorts, conflicts and exhaustion, and the pool walk folds them into
 * one answer. Refused calls are wrapped in a check that the store did not change.
 */
#include <gtest/gtest.h>

#include "corveld-store/mem/external_addresses/tests/address_fixture.hpp"

namespace corvel::store::mem {
namespace {

class ExternalRangeTest : public AddressTest {};

TEST_F(ExternalRangeTest, TheLowestFreeAddressOfTheWindowIsHandedOutAndGivenBackByItsHolder) {
  // A /29: .0 the network, .1 right after it, .2 the gateway, .3 reserved, .7 the broadcast.
  Subnet subnet = range(1, "203.0.113.0/29", "203.0.113.2");
  subnet.reserved_ipv4 = {v4("203.0.113.3")};
  seed_range(subnet);
  // With .5 held by someone else, only .4 and .6 can be handed out, so the third request finds the
  // range exhausted.
  store.seed([&](Inner& inner) { inner.net->public_ipv4_holders[v4("203.0.113.5")] = "x:held"; });

  auto& a = addresses();
  EXPECT_EQ(a.allocate_external_ip(subnet.id, false, AddressPurpose::FloatingIp, id(11)).value(),
            ip("203.0.113.4"));
  EXPECT_EQ(holder_of("203.0.113.4"), "floating_ip:" + id(11).to_string());
  EXPECT_EQ(a.allocate_external_ip(subnet.id, false, AddressPurpose::NatGateway, id(12)).value(),
            ip("203.0.113.6"));
  EXPECT_EQ(holder_of("203.0.113.6"), "nat_gateway:" + id(12).to_string());
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.allocate_external_ip(
                                        subnet.id, false, AddressPurpose::ExternalIp, id(13))),
                                    fmt::format("external address pool exhausted: external subnet "
                                                "{} ipv4 provision range exhausted",
                                                subnet.id.to_string())));

  // Only the holder gives an address back; an address nobody holds is given back at no cost.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(a.release_external_ip(ip("203.0.113.4"), "nat_gateway", id(11))),
                       fmt::format("conflict: public address 203.0.113.4 is held by "
                                   "floating_ip:{0}, not nat_gateway:{0}",
                                   id(11).to_string())));
  EXPECT_UNCHANGED(store,
                   EXPECT_TRUE(a.release_external_ip(ip("203.0.113.1"), "floating_ip", id(11))));
  // Unlike an external IP's record, an address released this way has no quarantine: the next
  // request gets .4 again.
  EXPECT_TRUE(a.release_external_ip(ip("203.0.113.4"), "floating_ip", id(11)));
  EXPECT_EQ(holder_of("203.0.113.4"), "none");
  EXPECT_EQ(a.allocate_external_ip(subnet.id, false, AddressPurpose::ExternalIp, id(13)).value(),
            ip("203.0.113.4"));
}

TEST_F(ExternalRangeTest, ARangeThatCannotServeRefusesAndChangesNothing) {
  Subnet subnet = range(1, "198.51.100.0/24", "198.51.100.1");
  // The range is declared for NAT gateways alone, so a floating IP is refused although addresses
  // are free.
  subnet.purposes = {AddressPurpose::NatGateway};
  seed_range(subnet);
  Subnet window = range(2, "192.0.2.0/24", "192.0.2.1");
  // The window starts at .20 and ends at .10, so it holds no address. The request is refused as
  // exhausted, not as a conflict.
  window.provision_start_ipv4 = v4("192.0.2.20");
  window.provision_end_ipv4 = v4("192.0.2.10");
  seed_range(window);
  const Subnet overlay = this->subnet(vpc("web"), "front", "10.0.1.0/24");
  const std::string r1 = subnet.id.to_string();

  struct Case {
    Uuid subnet;
    bool ipv6;
    AddressPurpose purpose;
    std::string text;
  };
  // Neither range has an IPv6 gateway or block, yet the two IPv6 cases differ: the NAT gateway
  // request is refused as a conflict over the missing gateway, the floating IP request as
  // exhaustion over the missing block.
  const Case cases[] = {
      {id(77), false, AddressPurpose::FloatingIp, "not found"},
      {overlay.id, false, AddressPurpose::FloatingIp,
       fmt::format("subnet {} is not an external network", overlay.id.to_string())},
      {subnet.id, false, AddressPurpose::Unknown,
       fmt::format("conflict: external range {}: cannot allocate for an unrecognized purpose", r1)},
      {subnet.id, false, AddressPurpose::FloatingIp,
       fmt::format("conflict: external range {}: external range is not declared for floating_ip",
                   r1)},
      {subnet.id, true, AddressPurpose::NatGateway,
       fmt::format("conflict: external range {}: external range has no upstream gateway for this "
                   "family",
                   r1)},
      {window.id, true, AddressPurpose::FloatingIp,
       fmt::format("external address pool exhausted: external subnet {} has no ipv6_block",
                   window.id.to_string())},
      {window.id, false, AddressPurpose::FloatingIp,
       fmt::format("external address pool exhausted: external subnet {} ipv4 provision range "
                   "exhausted",
                   window.id.to_string())},
  };
  for (const Case& c : cases) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(addresses().allocate_external_ip(c.subnet, c.ipv6, c.purpose, id(50))),
                  c.text));
  }
}

TEST_F(ExternalRangeTest, APoolWalkTriesEachMemberInTurnAndFoldsTheirRefusals) {
  // Two ranges that refuse floating IPs, one full and one that serves.
  Subnet nat_only = range(1, "198.51.100.0/24", "198.51.100.1");
  nat_only.purposes = {AddressPurpose::NatGateway};
  Subnet nat_only_too = range(2, "198.51.101.0/24", "198.51.101.1");
  nat_only_too.purposes = {AddressPurpose::NatGateway};
  // A /30 has four addresses: network, gateway, one host and broadcast. Reserving that host leaves
  // the range full from the start.
  Subnet full = range(3, "192.0.2.0/30", "192.0.2.1");
  full.reserved_ipv4 = {v4("192.0.2.2")};  // the one host beside the gateway
  const Subnet serving = range(4, "203.0.113.0/24", "203.0.113.1");
  for (const Subnet& s : {nat_only, nat_only_too, full, serving}) seed_range(s);
  const Uuid missing = id(99);

  // Rebuilds pool 700 with the given members and answers the text of the refusal. The rebuilding
  // happens ahead of the unchanged check, which covers only the allocation.
  const auto refusal_of = [&](std::vector<Uuid> members, AddressFamily family) {
    const Uuid pool = id(700);
    store.seed([&](Inner& inner) { inner.net->network_pools.erase(pool); });
    seed_pool(pool, std::move(members));
    std::string text;
    EXPECT_UNCHANGED(store, text = store_text(addresses().allocate_external_ip_from_pool(
                                pool, family, AddressPurpose::FloatingIp, id(60))));
    return text;
  };
  const std::string pool = id(700).to_string();
  const std::string first_refusal =
      fmt::format("conflict: external range {}: external range is not declared for floating_ip",
                  nat_only.id.to_string());
  // An empty pool counts as exhausted, not as an error of its own.
  EXPECT_EQ(
      refusal_of({}, AddressFamily::V4),
      fmt::format("external address pool exhausted: network pool {} has no free V4 address", pool));
  // The first member has no IPv6 block, so its lack of the floating IP purpose is not reported.
  // With the other member missing, the pool answers that no V6 address is free.
  EXPECT_EQ(
      refusal_of({nat_only.id, missing}, AddressFamily::V6),
      fmt::format("external address pool exhausted: network pool {} has no free V6 address", pool));
  // One member refuses by conflict and the other is full. A single exhausted member is enough for
  // the whole pool to answer as exhausted.
  EXPECT_EQ(
      refusal_of({nat_only.id, full.id}, AddressFamily::V4),
      fmt::format("external address pool exhausted: network pool {} has no free V4 address", pool));
  // When each member refuses by conflict, the first member's text is passed on, since it tells the
  // operator what to change.
  EXPECT_EQ(refusal_of({nat_only.id, nat_only_too.id}, AddressFamily::V4), first_refusal);
  // A member that does not exist is passed over, so the refusal of the next one still comes
  // through.
  EXPECT_EQ(refusal_of({missing, nat_only.id}, AddressFamily::V4), first_refusal);
  // A missing pool is "not found", unlike a missing member.
  EXPECT_EQ(store_text(addresses().allocate_external_ip_from_pool(
                id(701), AddressFamily::V4, AddressPurpose::FloatingIp, id(60))),
            "not found");

  // The first member that serves ends the walk, and the holder is filed once.
  seed_pool(id(702), {nat_only.id, full.id, serving.id, serving.id});
  // The walk passes the range for NAT gateways and the full one, then takes .2, the first address
  // after the gateway, from the third member.
  EXPECT_EQ(addresses()
                .allocate_external_ip_from_pool(id(702), AddressFamily::V4,
                                                AddressPurpose::FloatingIp, id(61))
                .value(),
            ip("203.0.113.2"));
  // The serving range is listed twice, so a walk that went on after its first success would leave
  // two holders here.
  store.inspect([&](const Inner& inner) { EXPECT_EQ(inner.net->public_ipv4_holders.size(), 1U); });
}

TEST_F(ExternalRangeTest, APlatformZoneKeepsTheAddressPickedFirst) {
  // Overlay subnets as they stood before they kept a platform address.
  const auto overlay = [&](int n, std::string_view block) {
    // The kind is left unset, so the subnet is not external, and it is stored without a platform
    // address for the call under test to pick.
    Subnet subnet{.id = id(n),
                  .tenant_id = tenant,
                  .name = fmt::format("overlay-{}", n),
                  .ipv4_block = cidr(block)};
    seed_range(subnet);
    return subnet;
  };
  const Subnet small = overlay(2, "10.0.1.0/29");
  const Subnet tiny = overlay(3, "10.0.2.0/30");
  const Subnet external = range(1, "198.51.100.0/24", "198.51.100.1");
  seed_range(external);
  auto& a = addresses();

  // The IPv6 half of the reservation is empty because the subnet has no IPv6 block.
  const auto picked = a.reserve_platform_subnet_address(small.id).value();
  EXPECT_EQ(picked, (PlatformSubnetReservation{v4("10.0.1.2"), std::nullopt}));
  store.inspect([&](const Inner& inner) {
    // The pick is kept on the subnet's own record, which is how the repeat below answers the same
    // address without writing.
    EXPECT_EQ(inner.net->subnets.find(small.id)->platform_reserved_ipv4, v4("10.0.1.2"));
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(a.reserve_platform_subnet_address(small.id).value(), picked));

  // A missing subnet, an external one, and a /30, whose two host addresses leave none to spare.
  const std::pair<Uuid, std::string> refusals[] = {
      {id(77), "not found"},
      {external.id,
       fmt::format("conflict: subnet {} is external; platform zones live on overlay subnets",
                   external.id.to_string())},
      {tiny.id, fmt::format("conflict: subnet {} is too small to spare an address for a platform "
                            "zone; reserving one would leave nothing for instances",
                            tiny.id.to_string())},
  };
  for (const auto& [subnet_id, text] : refusals) {
    EXPECT_UNCHANGED(store,
                     EXPECT_EQ(store_text(a.reserve_platform_subnet_address(subnet_id)), text));
  }
}

TEST_F(ExternalRangeTest, NetworkPoolsHaveUniqueNamesAndListByName) {
  auto& a = addresses();
  const NetworkPool web = a.create_network_pool({.name = "web", .networks = {id(1)}}).value();
  ASSERT_TRUE(a.create_network_pool({.name = "egress"}));
  EXPECT_EQ(a.get_network_pool(web.id).value(), web);
  // The second name is 64 bytes long, one over the limit of 63.
  const std::pair<std::string, std::string> refusals[] = {
      {"web", "conflict: network pool with name \"web\" already exists"},
      {std::string(64, 'p'), "conflict: network_pool exceeds 63 bytes (64 given)"},
  };
  for (const auto& [name, text] : refusals) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.create_network_pool({.name = name})), text));
  }
  std::vector<std::string> names;
  for (const auto& pool : a.list_network_pools().value()) names.push_back(pool.name);
  // The pools were created in the order web, egress, so this result shows sorting by name and not
  // by creation.
  EXPECT_EQ(names, (std::vector<std::string>{"egress", "web"}));
  // Deleting frees the name: a second delete finds nothing, and a new pool may then be called
  // "web" again.
  ASSERT_TRUE(a.delete_network_pool(web.id));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.delete_network_pool(web.id)), "not found"));
  EXPECT_TRUE(a.create_network_pool({.name = "web"}));
}

}  // namespace
}  // namespace corvel::store::mem
