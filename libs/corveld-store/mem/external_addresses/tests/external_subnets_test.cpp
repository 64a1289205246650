/*
 * Exercises the external address ranges of the in-memory store through the calls on `addresses()`:
 * making, listing, configuring, retiring, setting the gateway MAC, and filling a range from
 * setup's answers. The fixture stores one NIC tag, and `request` builds a request on that tag that
 * is valid as it stands, so a test spoils a single field to reach a single refusal. Refusals are
 * compared by their full text, and `EXPECT_UNCHANGED` wraps calls that must leave the store as it
 * was. The steps of the first test depend on their order, because later refusals rest on the
 * addresses that earlier steps allocated.
 */
#include <gtest/gtest.h>

#include "corveld-store/mem/external_addresses/tests/address_fixture.hpp"
#include "corveld-store/mem/state/control.hpp"

namespace corvel::store::mem {
namespace {

class ExternalSubnetTest : public AddressTest {
 protected:
  void SetUp() override {
    AddressTest::SetUp();
    store.seed([&](Inner& inner) {
      // The MTU of 1500 is the ceiling that the refused range MTU of 9000 runs into further down.
      ASSERT_TRUE(inner.net->nic_tags.put(tag, NicTag{.id = tag, .name = "external", .mtu = 1500}));
    });
  }

  NewExternalSubnet request(std::string name, std::string_view block = "203.0.113.0/24") {
    return {
        .name = std::move(name),
        .ipv4_block = cidr(block),
        .nic_tag = tag,
        .purposes = {AddressPurpose::NatGateway, AddressPurpose::FloatingIp},
        .gateway_ipv4 = v4(fmt::format("{}1", std::string(block.substr(0, block.rfind('.') + 1))))};
  }

  // The tag's id is 40; id 41, used for the unknown-tag case, is never stored.
  const Uuid tag = id(40);
};

TEST_F(ExternalSubnetTest, ARangeIsMadeConfiguredAsItsHoldersAllowAndRetired) {
  auto& a = addresses();
  NewExternalSubnet wanted = request("public");
  // Upper case and dashes go in so that the check below can tell the canonical form, lower case
  // with colons, from the text as given.
  wanted.gateway_mac = "AA-BB-CC-DD-EE-F0";
  const Subnet range = a.create_external_subnet(wanted).value();
  EXPECT_EQ(range.kind, NetworkKind::External);
  EXPECT_EQ(range.gateway_mac, "aa:bb:cc:dd:ee:f0");
  ASSERT_TRUE(a.create_external_subnet(request("alpha", "198.51.100.0/24")));
  // "alpha" was made after "public", so the expected order is that of the names and not of
  // creation.
  std::vector<std::string> names;
  for (const auto& s : a.list_external_subnets().value()) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "public"}));

  // A detached floating IP and a NAT gateway's address hold addresses of the range.
  const IpAddr floating =
      a.allocate_external_ip(range.id, false, AddressPurpose::FloatingIp, id(60)).value();
  // The allocation recorded id 60 as the holder, but the floating IP's own record has to be stored
  // separately. It has no attachment, which is what makes this holder idle.
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.net->floating_ips.put(
        id(60), FloatingIp{.id = id(60), .name = "f", .address = floating}));
  });
  const ExternalSubnetConfiguration moved_gateway{.purposes = range.purposes,
                                                  .gateway_ipv4 = v4("203.0.113.254")};
  // With only an idle holder the gateway may move; not once a NAT gateway holds an address.
  const auto [before, after] = a.configure_external_subnet(range.id, moved_gateway).value();
  EXPECT_EQ(before.gateway_ipv4, v4("203.0.113.1"));
  EXPECT_EQ(after.gateway_ipv4, v4("203.0.113.254"));
  // This allocation turns the range into one with an active consumer, and the first refusal below
  // depends on it.
  ASSERT_TRUE(a.allocate_external_ip(range.id, false, AddressPurpose::NatGateway, id(61)));
  // The range now has gateway .254 and both purposes. The second case repeats .254 so that the
  // dropped purpose is the sole change. The third also moves the gateway, yet the held address is
  // reported ahead of the active consumer. The last leaves out the IPv4 gateway too, but the IPv6
  // gateway without an IPv6 block is what gets reported.
  const std::pair<ExternalSubnetConfiguration, std::string> refusals[] = {
      {{.purposes = range.purposes, .gateway_ipv4 = v4("203.0.113.1")},
       "conflict: withdraw active address consumers before changing gateways or the gateway MAC"},
      {{.purposes = {AddressPurpose::NatGateway}, .gateway_ipv4 = v4("203.0.113.254")},
       "conflict: cannot remove purpose floating_ip while addresses are held"},
      {{.purposes = range.purposes, .gateway_ipv4 = floating.v4()},
       "conflict: gateway address is already held by a resource"},
      {{.purposes = {AddressPurpose::NatGateway, AddressPurpose::FloatingIp}},
       "conflict: a nat-gateway range with an ipv4_block needs gateway_ipv4"},
      {{.purposes = range.purposes, .gateway_ipv6 = Ipv6Addr::parse("2001:db8::1").value()},
       "conflict: gateway requires a matching address-family block"},
  };
  // A refusal changes nothing, so each configuration meets the same range and the cases may stand
  // in any order.
  for (const auto& [configuration, text] : refusals) {
    EXPECT_UNCHANGED(
        store, EXPECT_EQ(store_text(a.configure_external_subnet(range.id, configuration)), text));
  }

  // A retired range keeps what it holds and hands out nothing more.
  EXPECT_TRUE(a.retire_external_subnet(range.id)->purposes.empty());
  // Retirement shows up as an empty purpose list, so the allocation fails on the ordinary purpose
  // check and not on a separate retired state.
  EXPECT_EQ(store_text(a.allocate_external_ip(range.id, false, AddressPurpose::FloatingIp, id(62))),
            fmt::format("conflict: external range {}: external range is not declared for "
                        "floating_ip",
                        range.id.to_string()));
  EXPECT_EQ(holder_of(floating.to_string()), "floating_ip:" + id(60).to_string());

  // The gateway MAC is set canonical, and cleared.
  EXPECT_EQ(
      a.configure_external_subnet_gateway_mac(range.id, "02:00:00:00:00:0A")->second.gateway_mac,
      "02:00:00:00:00:0a");
  // Both MAC changes go through on a retired range, and with the NAT gateway's address still held.
  EXPECT_FALSE(a.configure_external_subnet_gateway_mac(range.id, std::nullopt)->second.gateway_mac);
  // The lowest bit of the first octet marks a group address: it is set in 01 and clear in 02, so
  // the earlier address was accepted and this one is not.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(a.configure_external_subnet_gateway_mac(range.id, "01:00:00:00:00:00")),
                "conflict: gateway MAC 01:00:00:00:00:00 is not a "
                "unicast address"));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.retire_external_subnet(id(77))), "not found"));
}

TEST_F(ExternalSubnetTest, ARefusedCreateChangesNothing) {
  // This range supplies the clash for the duplicate name and the overlapping block.
  const Subnet existing = addresses().create_external_subnet(request("public")).value();
  // The base request has a free name and a free block, so the refusal comes from the edit alone.
  // The cases without an edit to the gateway keep 198.51.100.1.
  const auto with = [&](auto edit) {
    NewExternalSubnet r = request("other", "198.51.100.0/24");
    edit(r);
    return r;
  };
  const std::pair<NewExternalSubnet, std::string> cases[] = {
      {with([](auto& r) { r.name = ""; }), "conflict: external_subnet is empty"},
      {with([](auto& r) { r.gateway_mac = "aa:bb"; }),
       "conflict: mac \"aa:bb\" is not 12 hex digits"},
      {with([](auto& r) { r.ipv4_block.reset(); }),
       "conflict: external subnet needs at least one of ipv4_block / ipv6_block"},
      {with([](auto& r) { r.gateway_ipv4.reset(); }),
       "conflict: a nat-gateway range with an ipv4_block needs gateway_ipv4"},
      {with([&](auto& r) { r.nic_tag = id(41); }), "not found"},
      {with([](auto& r) { r.mtu = 9000; }), "conflict: range mtu 9000 exceeds the nic tag's 1500"},
      {with([](auto& r) { r.name = "public"; }),
       "conflict: external subnet with name \"public\" already exists"},
      {with([](auto& r) {
         r.ipv4_block = cidr("203.0.113.128/25");
         r.gateway_ipv4 = v4("203.0.113.129");
       }),
       fmt::format("external subnet CIDR overlaps existing: ipv4_block 203.0.113.128/25 overlaps "
                   "external subnet {} ipv4_block 203.0.113.0/24",
                   existing.id.to_string())},
  };
  for (const auto& [wanted, text] : cases) {
    EXPECT_UNCHANGED(store,
                     EXPECT_EQ(store_text(addresses().create_external_subnet(wanted)), text));
  }
  // A retired range's name stays taken.
  ASSERT_TRUE(addresses().retire_external_subnet(existing.id));
  EXPECT_EQ(store_text(addresses().create_external_subnet(request("public", "192.0.2.0/24"))),
            "conflict: external subnet with name \"public\" already exists");
}

TEST_F(ExternalSubnetTest, ARangeProjectedFromTheAnswersIsFilledOnceWithItsAuditEntry) {
  NewExternalSubnet answers = request("public");
  answers.resolvers = {ip("192.0.2.53")};
  // The projection as setup stored it: without the answers' gateway and resolvers.
  Subnet projected = range(1, "203.0.113.0/24", "203.0.113.1");
  projected.name = "public";
  projected.description = "projected from genesis answers";
  projected.nic_tag = tag;
  projected.purposes = {AddressPurpose::FloatingIp};
  // `range` was given a gateway, so it has to be cleared again for the fill to have something to
  // set.
  projected.gateway_ipv4.reset();
  seed_range(projected);

  const AuditOutboxEntry audit{.id = id(90), .payload = record::Object{{"actor", "setup"}}};
  // The injected failure hits the next call only. Repeating that call with the same audit entry
  // then succeeds, so a failed fill can be tried again as it was.
  store.fail_next("fill_external_subnet_from_answers", 1);
  EXPECT_UNCHANGED(store, EXPECT_FALSE(addresses().fill_external_subnet_from_answers(
                              projected.id, answers, audit)));
  const ExternalSubnetFill fill =
      addresses().fill_external_subnet_from_answers(projected.id, answers, audit).value();
  EXPECT_EQ(fill.after.gateway_ipv4, v4("203.0.113.1"));
  EXPECT_EQ(fill.after.resolvers, answers.resolvers);
  // The entry is filed under the id its caller chose. The caller's "actor" is kept, and the fill
  // adds a "detail" holding its own account of the change.
  store.inspect([&](const Inner& inner) {
    const auto filed = inner.control->audit_outbox.find(id(90));
    ASSERT_NE(filed, inner.control->audit_outbox.end());
    EXPECT_EQ(filed->second.payload.find("actor")->as_string(), "setup");
    EXPECT_EQ(*filed->second.payload.find("detail"), fill.audit_body());
  });
  // Filled, it is no longer changed, and no second entry is filed.
  EXPECT_UNCHANGED(store, EXPECT_FALSE(addresses()
                                           .fill_external_subnet_from_answers(projected.id, answers,
                                                                              {.id = id(91)})
                                           ->changed()));
  // The audit entry with id 90 is already filed; a missing range is refused without touching it.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(addresses().fill_external_subnet_from_answers(id(77), answers, audit)),
                "not found"));
}

}  // namespace
}  // namespace corvel::store::mem
