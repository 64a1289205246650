/*
 * Exercises the NIC and NIC tag calls of `NicStore`, together with two helpers used when NICs get
 * their addresses and MACs. NICs and subnets are written straight into the tables with
 * `store.seed`, since `NicStore` has no call that creates them; tags and node inventories go
 * through the public calls. Reads then go through the store, or through `store.inspect` where a
 * helper needs the `Inner` itself. Between them the tests cover lookups, page limits, ordering and
 * refusals.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/mem/instances/picked_nic_addresses.hpp"
#include "corveld-store/mem/routines/mint_unique_mac.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class Nics : public NetTest {
 protected:
  NicStore& nics() { return store.nics(); }
  // The number gives both the id and the last byte of the MAC, in hex, so NICs seeded with
  // different small numbers do not clash. The subnet and instance need not exist.
  void seed_nic(int n, const Uuid& subnet_id, const Uuid& instance, uint32_t v4) {
    store.seed([&](Inner& inner) {
      (void)inner.net->nics.put(id(n), Nic{.id = id(n),
                                           .instance_id = instance,
                                           .subnet_id = subnet_id,
                                           .mac = fmt::format("02:00:00:00:00:{:02x}", n),
                                           .primary_ipv4 = Ipv4Addr{v4}});
    });
  }
};

TEST_F(Nics, NicsAreFoundByAddressSubnetAndInstance) {
  seed_nic(1, id(10), id(20), 0x0a000005);
  seed_nic(2, id(10), id(21), 0x0a000006);
  seed_nic(3, id(11), id(20), 0x0a010005);
  EXPECT_EQ(nics().find_nic_by_ip(Ipv4Addr{0x0a000005}).value().id, id(1));
  // An IPv4 address never matches its IPv6-mapped form.
  EXPECT_EQ(store_text(nics().find_nic_by_ip(IpAddr::parse("::ffff:10.0.0.5").value())),
            "not found");
  EXPECT_EQ(nics().list_nics_by_subnet(id(10)).value().size(), 2U);
  EXPECT_EQ(nics().list_nics_for_instance(id(20)).value().size(), 2U);

  // A limit of 0 still gives one item, so a caller that keeps paging makes progress.
  const auto first = nics().list_nics_page({NicListScope::Subnet{id(10)}}, std::nullopt, 0).value();
  ASSERT_EQ(first.items.size(), 1U);
  EXPECT_TRUE(first.has_more);
  // Resumes after NIC 1. NIC 2 is the last in the subnet, so nothing more is announced although
  // the page is full.
  const auto second = nics().list_nics_page({NicListScope::Subnet{id(10)}}, first.last, 1).value();
  EXPECT_EQ(second.items[0].id, id(2));
  EXPECT_FALSE(second.has_more);
  EXPECT_EQ(nics()
                .list_nics_page({NicListScope::Address{Ipv4Addr{0x0a010005}}}, std::nullopt, 10)
                .value()
                .items[0]
                .id,
            id(3));
  // An instance with no NICs gives an empty page, not an error.
  EXPECT_TRUE(nics()
                  .list_nics_page({NicListScope::Instance{id(99)}}, std::nullopt, 10)
                  .value()
                  .items.empty());
}

TEST_F(Nics, ANicTagAndANodesInventoryAreReadByIdAndInPages) {
  seed_nic(1, id(10), id(20), 0x0a000005);
  EXPECT_EQ(nics().get_nic(id(1)).value().primary_ipv4, Ipv4Addr{0x0a000005});
  // The id 10 is in use, but as a subnet's id, so it finds no NIC.
  EXPECT_EQ(store_text(nics().get_nic(id(10))), "not found");

  std::vector<Uuid> tags;
  for (const char* name : {"a", "b", "c"})
    tags.push_back(nics().create_nic_tag({.name = name}).value().id);
  // Tag ids are drawn by the store, so they are sorted here to know the order the pages will
  // follow.
  std::ranges::sort(tags);
  const auto first = nics().list_nic_tags_page(std::nullopt, 2).value();
  ASSERT_EQ(first.items.size(), 2U);
  EXPECT_EQ(first.items[1].id, tags[1]);
  EXPECT_EQ(first.last, tags[1]);
  EXPECT_TRUE(first.has_more);
  const auto rest = nics().list_nic_tags_page(first.last, 2).value();
  ASSERT_EQ(rest.items.size(), 1U);
  EXPECT_EQ(rest.items[0].id, tags[2]);
  EXPECT_FALSE(rest.has_more);
  // The limit of 0 is also raised to one when the page starts after an id.
  EXPECT_EQ(nics().list_nic_tags_page(tags[0], 0).value().items.at(0).id, tags[1]);
  // Starting after the highest id leaves nothing to return.
  EXPECT_TRUE(nics().list_nic_tags_page(tags[2], 5).value().items.empty());

  // Every node's inventory, by node id.
  EXPECT_TRUE(nics().list_cn_nic_tags().value().empty());
  // Published out of order on purpose, to show that the listing below sorts by node id.
  for (const int cn : {9, 7, 8}) nics().publish_cn_nic_tags({.cn = id(cn)}).value();
  std::vector<Uuid> cns;
  for (const auto& inventory : nics().list_cn_nic_tags().value()) cns.push_back(inventory.cn);
  EXPECT_EQ(cns, (std::vector<Uuid>{id(7), id(8), id(9)}));
}

TEST_F(Nics, APickedAddressIsTakenBeforeItsNicIsStored) {
  seed_nic(1, id(10), id(20), 0x0a000005);
  PickedNicAddresses picks;
  // This pick is in the subnet of the seeded NIC; the next one is in another subnet and must not
  // show up in the first one's set.
  picks.pick(id(10), Ipv4Addr{0x0a000007});
  picks.pick(id(11), Ipv4Addr{0x0a000008});  // another subnet
  picks.pick(id(10), IpAddr::parse("fd00::7").value().v6().value());
  store.inspect([&](const Inner& inner) {
    EXPECT_EQ(picks.taken_v4(inner, id(10)),
              (std::set<Ipv4Addr>{Ipv4Addr{0x0a000005}, Ipv4Addr{0x0a000007}}));
    // The seeded NIC has no IPv6 address, so the one entry is the pick fd00::7.
    EXPECT_EQ(picks.taken_v6(inner, id(10)).size(), 1U);
    EXPECT_TRUE(picks.taken_v4(inner, id(12)).empty());
  });
}

TEST_F(Nics, AMintedMacIsHeldByNoNic) {
  seed_nic(1, id(10), id(20), 0x0a000005);
  // The first draw gives a held MAC (02:00:00:00:00:01 from five bytes 00 00 00 00 01).
  std::deque<std::string> draws{std::string("\0\0\0\0\0\x01", 6), std::string("\0\0\0\0\0\x02", 6)};
  // Ignores the size asked for and hands out the prepared strings in turn. Two are prepared, so a
  // third draw would read from an empty queue.
  const RandomSource scripted = [&](size_t) {
    std::string next = draws.front();
    draws.pop_front();
    return next;
  };
  store.inspect([&](const Inner& inner) {
    // The first draw matches the MAC of the seeded NIC and is thrown away; the second is free and
    // is returned.
    EXPECT_EQ(mint_unique_mac(inner, scripted), "02:00:00:00:00:02");
  });
}

TEST_F(Nics, ATagInUseByASubnetStays) {
  const NicTag external = nics().create_nic_tag({.name = "external", .mtu = 1500}).value();
  EXPECT_EQ(external.description, "");
  nics().create_nic_tag({.name = "External", .mtu = 9000}).value();  // names differ in case
  // A taken name is refused, and the store is the same afterwards as before.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(nics().create_nic_tag({.name = "external"})),
                                    "conflict: nic tag with name \"external\" already exists"));
  // Refused for its form by the name check, before it is compared with the names already stored.
  EXPECT_EQ(store_text(nics().create_nic_tag({.name = " external"})),
            "conflict: nic_tag has leading or trailing whitespace");
  std::vector<std::string> names;
  for (const auto& tag : nics().list_nic_tags().value()) names.push_back(tag.name);
  // Listed by name, with the capital first, although "external" was created earlier.
  EXPECT_EQ(names, (std::vector<std::string>{"External", "external"}));

  // Seeds a subnet that names the tag, which is what makes the tag count as in use.
  store.seed([&](Inner& inner) {
    (void)inner.net->subnets.put(
        id(1),
        Subnet{
            .id = id(1), .name = "range", .kind = NetworkKind::External, .nic_tag = external.id});
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(nics().delete_nic_tag(external.id)),
                                    "nic tag " + external.id.to_string() + " is still in use"));
  // With the subnet gone the tag is free, and the same delete that was refused above succeeds.
  store.seed([&](Inner& inner) { inner.net->subnets.erase(id(1)); });
  nics().delete_nic_tag(external.id).value();
  EXPECT_EQ(store_text(nics().get_nic_tag(external.id)), "not found");

  // The tag has just been deleted, yet an inventory naming it is accepted.
  nics().publish_cn_nic_tags({.cn = id(7), .provides = {{.nic_tag = external.id}}}).value();
  nics().publish_cn_nic_tags({.cn = id(7)}).value();  // replaced whole
  EXPECT_TRUE(nics().get_cn_nic_tags(id(7)).value()->provides.empty());
  // Node 8 has published nothing and gives an empty optional, while node 7 gives an inventory
  // without tags.
  EXPECT_FALSE(nics().get_cn_nic_tags(id(8)).value());
  // Node 7 published twice but has one record, since the second replaced the first.
  EXPECT_EQ(nics().list_cn_nic_tags_page(std::nullopt, 5).value().items.size(), 1U);
}

}  // namespace
}  // namespace corvel::store::mem
