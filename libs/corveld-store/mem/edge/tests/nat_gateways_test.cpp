/*
 * Follows NAT gateways from creation to deletion in the in-memory store, along with the requests
 * that are refused on the way. The fixture configures an egress pool, from which a gateway takes
 * its public address unless the request names another source. State moves carry a claim made of a
 * holder token and a placement epoch, and binding a zone raises that epoch, so a claim made before
 * the bind no longer passes. Zone binding, claims and release therefore depend on each other's
 * order, and the lifecycle test has to be read from top to bottom.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/external_addresses/tests/address_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

class NatGatewayTest : public AddressTest {
 protected:
  // The setting holds the pool's id and the pool lists the range, so they are seeded from the
  // range upwards. Creates without an explicit source depend on this setting.
  void SetUp() override {
    AddressTest::SetUp();
    seed_range(egress_range);
    seed_pool(egress_pool, {egress_range.id});
    store.seed(
        [&](Inner& inner) { inner.control->settings.network_nat_egress_pool = egress_pool; });
    web = vpc("web");
    front = subnet(web, "front", "10.0.1.0/24");
  }

  EdgeStore& edge() { return store.edge(); }

  NatGateway create(std::string name, NewNatGateway request = {}) {
    request.name = std::move(name);
    return edge().create_nat_gateway(tenant, project, web.id, std::move(request)).value();
  }

  // The ids derive from the epoch: epoch 2 gives zone 502 and instance 602. Messages and releases
  // further down can thus be matched to a placement by number.
  NatGatewayZoneRef zone(uint64_t epoch, const Uuid& cn) {
    return {.zone_uuid = id(500 + int(epoch)),
            .host_cn_uuid = cn,
            .instance_id = id(600 + int(epoch)),
            .placement_epoch = epoch,
            .placed_at = clock.now()};
  }

  // Reads the tenant's usage counter rather than counting gateways, which shows whether a delete
  // gives its charge back. The tenant's usage entry must already exist.
  uint64_t gateways_in_usage() {
    uint64_t held = 0;
    store.inspect([&](const Inner& inner) {
      held = inner.ledger->tenant_usage.find(tenant)->totals.nat_gateways;
    });
    return held;
  }

  const Subnet egress_range = range(1, "203.0.113.0/24", "203.0.113.1");
  const Uuid egress_pool = id(700);
  Vpc web;
  Subnet front;
};

// Reduces a listing to its ids so it can be compared with a plain vector. A failed result isn't
// handled, so use it where the listing must succeed.
std::vector<Uuid> ids_of(const Result<std::vector<NatGateway>>& gateways) {
  std::vector<Uuid> ids;
  for (const auto& g : gateways.value()) ids.push_back(g.id);
  return ids;
}

TEST_F(NatGatewayTest, AGatewayGoesThroughItsLifecycleAndAClaimIsTakenOverOnceItsLeaseRanOut) {
  using enum NatGatewayState;
  const NatGateway made = create("egress", {.subnet_id = front.id});
  EXPECT_EQ(made.state, Pending);
  EXPECT_EQ(made.desired_generation, 1U);
  EXPECT_EQ(made.public_address, ip("203.0.113.2"));
  EXPECT_EQ(made.external_network_id, egress_range.id);
  EXPECT_TRUE(made.external_mac && made.external_mac->starts_with("02:"));
  EXPECT_FALSE(made.realized.applied_generation);
  EXPECT_EQ(holder_of("203.0.113.2"), "nat_gateway:" + made.id.to_string());
  EXPECT_EQ(gateways_in_usage(), 1U);
  // A gateway that was never placed counts as cleared.
  EXPECT_TRUE(edge().nat_gateway_zones_cleared(made.id).value());

  // The first holder claims it and places its zone; a repeat of its move changes nothing.
  const NatGatewayClaim first{.token = id(1001), .placement_epoch = 0};
  ASSERT_TRUE(edge().cas_nat_gateway_state(made.id, Pending, Materializing, first, "placing"));
  // The gateway is already in the target state under this token, so the wrong source state Active
  // does not matter and the condition stays "placing", not "other".
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(edge()
                           .cas_nat_gateway_state(made.id, Active, Materializing, first, "other")
                           .value()
                           .condition,
                       "placing"));
  const Uuid cn = id(800);
  // Binding raises both counters: the desired generation goes from 1 to 2, and the placement epoch
  // from 0 to 1 as given by the zone reference.
  const NatGateway bound =
      edge().bind_nat_gateway_zone(made.id, front.id, v4("10.0.1.9"), zone(1, cn)).value();
  EXPECT_EQ(bound.desired_generation, 2U);
  EXPECT_EQ(bound.placement_epoch, 1U);
  EXPECT_EQ(ids_of(edge().list_nat_gateways_on_cn(cn)), std::vector{made.id});
  EXPECT_FALSE(edge().nat_gateway_zones_cleared(made.id).value());

  // Its lease lapses: the gateway is stale, and another holder takes it over and places again.
  EXPECT_TRUE(edge().list_stale_nat_gateways(Materializing, clock.now()).value().empty());
  clock.sleep(1200s);
  const auto stale = edge().list_stale_nat_gateways(Materializing, clock.now()).value();
  ASSERT_EQ(stale.size(), 1U);
  EXPECT_TRUE(stale[0].has_zone);
  // Both claims carry the current epoch 1 and differ in the token alone.
  const NatGatewayClaim old_holder{.token = id(1001), .placement_epoch = 1};
  const NatGatewayClaim second{.token = id(1002), .placement_epoch = 1};
  // The move from Materializing to itself changes the holder, not the state. It works for a
  // different token because the lease has lapsed.
  ASSERT_TRUE(edge().cas_nat_gateway_state(made.id, Materializing, Materializing, second, {}));
  ASSERT_TRUE(edge().bind_nat_gateway_zone(made.id, front.id, v4("10.0.1.10"), zone(2, cn)));
  // The new holder's bind has moved the record to epoch 2, so the old holder's claim with epoch 1
  // is refused. This keeps a holder that wakes up late from changing a placement that is no longer
  // its own.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(edge().cas_nat_gateway_state(made.id, Materializing, Active,
                                                               old_holder, {})),
                       fmt::format("conflict: nat gateway {} moved to epoch 2, claim carries 1",
                                   made.id.to_string())));
  // The new holder too has to carry the epoch of its own bind, so its claim is built again with 2.
  const NatGatewayClaim placed{.token = id(1002), .placement_epoch = 2};
  ASSERT_TRUE(edge().cas_nat_gateway_state(made.id, Materializing, Active, placed, {}));
  EXPECT_EQ(ids_of(edge().list_nat_gateways_in_state(Active)), std::vector{made.id});
  ASSERT_TRUE(edge().cas_nat_gateway_state(made.id, Active, Degraded, placed, "no egress"));
  EXPECT_EQ(edge().get_nat_gateway(made.id).value().condition, "no egress");

  // Reaped: the zone is released by the instance it runs as, and the gateway goes.
  ASSERT_TRUE(edge().cas_nat_gateway_state(made.id, Degraded, Reaping, placed, {}));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().delete_nat_gateway(made.id)),
                                    fmt::format("conflict: nat gateway {} is busy; retry shortly",
                                                made.id.to_string())));
  // A release names the instance, not the zone: 601 belongs to the first placement and 602 to the
  // current one. A late release for the old placement can't clear the new one.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(edge().release_nat_gateway_zone(made.id, id(601))),
                       fmt::format("conflict: nat gateway {} is bound to zone {}, "
                                   "not {}",
                                   made.id.to_string(), id(602).to_string(), id(601).to_string())));
  const NatGateway released = edge().release_nat_gateway_zone(made.id, id(602)).value();
  EXPECT_FALSE(released.zone || released.inside_ipv4);
  EXPECT_TRUE(edge().nat_gateway_zones_cleared(made.id).value());
  EXPECT_TRUE(edge().list_nat_gateways_on_cn(cn).value().empty());
  // Once the zone is released the gateway returns to Pending, and the delete that was answered as
  // busy before goes through.
  ASSERT_TRUE(edge().cas_nat_gateway_state(made.id, Reaping, Pending, placed, {}));
  ASSERT_TRUE(edge().delete_nat_gateway(made.id));
  EXPECT_EQ(holder_of("203.0.113.2"), "none");
  EXPECT_EQ(gateways_in_usage(), 0U);
  EXPECT_EQ(store_text(edge().get_nat_gateway(made.id)), "not found");
  // The name and the address are both free again, so the new gateway gets the same 203.0.113.2.
  EXPECT_EQ(create("egress").public_address, ip("203.0.113.2"));
}

TEST_F(NatGatewayTest, ARefusedCreateChangesNothing) {
  create("taken");
  const Vpc other = vpc("other");
  const Subnet elsewhere = subnet(other, "elsewhere", "10.0.2.0/24");
  // This range is real and seeded, but declared for floating IPs alone, so the refusal comes from
  // its purpose and not from a missing range.
  Subnet floating_only = range(2, "198.51.100.0/24", "198.51.100.1");
  floating_only.purposes = {AddressPurpose::FloatingIp};
  seed_range(floating_only);
  const std::string nat_pool_unset =
      "conflict: no public address range is configured for nat_gateway: set "
      "network.nat_egress_pool";

  struct Case {
    std::string what;
    NewNatGateway request;
    std::string text;
    bool unset_pool = false;
  };
  // Two sources at once are refused before the family is judged: V6 with a pool reports the
  // conflict between them, while V6 alone reports that gateways are IPv4. Requests that point at
  // another VPC's subnet, an overlay subnet or an unknown pool are "not found".
  const Case cases[] = {
      {"a bad name", {.name = ""}, "conflict: nat_gateway is empty"},
      {"two sources",
       {.name = "x", .family = AddressFamily::V6, .pool_id = egress_pool},
       "conflict: family, external_network_id, and pool_id are mutually exclusive"},
      {"IPv6",
       {.name = "x", .family = AddressFamily::V6},
       "conflict: NAT gateways serve IPv4 only"},
      {"an inside subnet of another VPC", {.name = "x", .subnet_id = elsewhere.id}, "not found"},
      {"a taken name",
       {.name = "taken"},
       fmt::format("conflict: nat gateway with name \"taken\" already exists in vpc {}",
                   web.id.to_string())},
      {"an overlay subnet as the range",
       {.name = "x", .external_network_id = front.id},
       "not found"},
      {"a range that does not serve gateways",
       {.name = "x", .external_network_id = floating_only.id},
       "conflict: external range is not declared for nat_gateway"},
      {"a pool that does not exist", {.name = "x", .pool_id = id(799)}, "not found"},
      {"no egress pool configured", {.name = "x"}, nat_pool_unset, true},
  };
  for (const Case& c : cases) {
    // The setting is removed for good and not restored, so the case that needs this has to stay
    // last; cases without a source of their own would fail for this reason after it.
    if (c.unset_pool) {
      store.seed([](Inner& inner) { inner.control->settings.network_nat_egress_pool.reset(); });
    }
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(edge().create_nat_gateway(tenant, project, web.id, c.request)), c.text)
            << c.what);
  }
  // The pool is still unset here, yet the answer is "not found": the tenant, which is not the one
  // the VPC was made under, is checked first.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(edge().create_nat_gateway(id(903), project, web.id, {.name = "x"})),
                "not found"));
}

TEST_F(NatGatewayTest, ZoneBindsAndDeletesRefuseWhatTheyMustNotTouch) {
  const NatGateway gateway = create("egress");
  const Uuid cn = id(800);
  // A first bind may skip epochs, going straight to 3. It has to come before the seeding below,
  // because a delete claim on the subnet would refuse it.
  ASSERT_TRUE(edge().bind_nat_gateway_zone(gateway.id, front.id, v4("10.0.1.9"), zone(3, cn)));
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.net->subnet_delete_claims.put(front.id, SubnetDeleteClaim{}));
    ASSERT_TRUE(
        inner.net->routes.put(id(950), Route{.id = id(950),
                                             .route_table_id = web.main_route_table_id,
                                             .destination = cidr("0.0.0.0/0"),
                                             .target = RouteTarget::NatGateway{gateway.id}}));
  });
  // The spare subnet has no delete claim, so the bind that uses it gets as far as the epoch check.
  const Subnet spare = subnet(web, "spare", "10.0.3.0/24");
  // The first case shows the order of checks: gateway 77 doesn't exist, but the subnet's delete
  // claim is reported. The third reuses epoch 3, which is refused because a bind needs a newer
  // one. The last carries the right epoch and fails on the transition alone.
  const std::pair<Result<NatGateway>, std::string> refusals[] = {
      {edge().bind_nat_gateway_zone(id(77), front.id, v4("10.0.1.9"), zone(4, cn)),
       fmt::format("conflict: subnet {} is being deleted", front.id.to_string())},
      {edge().bind_nat_gateway_zone(gateway.id, id(78), v4("10.0.1.9"), zone(4, cn)), "not found"},
      {edge().bind_nat_gateway_zone(gateway.id, spare.id, v4("10.0.3.9"), zone(3, cn)),
       "conflict: zone ref carries epoch 3, record is at 3"},
      {edge().cas_nat_gateway_state(gateway.id, NatGatewayState::Pending, NatGatewayState::Active,
                                    {.placement_epoch = 3}, {}),
       "conflict: nat gateway state Pending -> Active is not a legal transition"},
  };
  const Inner before = store.snapshot();
  for (const auto& [result, text] : refusals) EXPECT_EQ(store_text(result), text);
  EXPECT_TRUE(store.snapshot() == before);
  // The default route seeded above targets this gateway, and removing the gateway would leave that
  // route pointing at nothing.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().delete_nat_gateway(gateway.id)),
                                    fmt::format("conflict: nat gateway {} is still referenced by "
                                                "routes",
                                                gateway.id.to_string())));

  // An unbind keeps the placement unreleased; a second one is no refusal.
  ASSERT_TRUE(edge().unbind_nat_gateway_zone(gateway.id));
  ASSERT_TRUE(edge().unbind_nat_gateway_zone(gateway.id));
  // Unbinding isn't releasing: until the placed instance is released, the gateway does not count
  // as cleared.
  EXPECT_FALSE(edge().nat_gateway_zones_cleared(gateway.id).value());
  EXPECT_EQ(ids_of(edge().list_nat_gateways_in_vpc(web.id)), std::vector{gateway.id});
  // An unknown VPC gives an empty list rather than an error.
  EXPECT_TRUE(edge().list_nat_gateways_in_vpc(id(79)).value().empty());
}

}  // namespace
}  // namespace corvel::store::mem
