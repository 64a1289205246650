/*
 * Checks the life of a VPC from creation to deletion, along with the route tables, routes and NAT
 * gateways that hang on it. Calls go through the store's public interface; gateways and their
 * usage are seeded straight into its state, and results with no public read are inspected there.
 * The random source is scripted where a VNI draw has to collide. The deletion test removes one
 * obstacle at a time, so the order of its steps is part of what it checks.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class Vpcs : public NetTest {
 protected:
  VpcStore& vpcs() { return store.vpcs(); }

  /// A NAT gateway of the VPC, as the edge family would have stored it.
  Uuid seed_gateway(const Vpc& in, int n, NatGatewayState state = NatGatewayState::Active) {
    const Uuid gateway = id(n);
    // Writes only the network tables. The usage ledger is not charged, so a test that expects a
    // deletion to give usage back has to charge it first.
    store.seed([&](Inner& inner) {
      (void)inner.net->nat_gateways.put(
          gateway, NatGatewayRecord{.id = gateway,
                                    .tenant_id = in.tenant_id,
                                    .project_id = in.project_id,
                                    .vpc_id = in.id,
                                    .name = "gw" + std::to_string(n),
                                    .public_address = Ipv4Addr{0xc0000200u + n},
                                    .state = state,
                                    .desired_generation = 1});
      // The address holder is recorded along with the gateway, as two entries that belong
      // together; deleting the VPC is expected to clear both.
      inner.net->public_ipv4_holders[Ipv4Addr{0xc0000200u + n}] =
          "nat_gateway:" + gateway.to_string();
    });
    return gateway;
  }
  // Reads the counter from the state itself. The lookup result is dereferenced at once, so the
  // gateway must already be seeded.
  uint64_t generation(const Uuid& gateway) {
    uint64_t found = 0;
    store.inspect([&](const Inner& inner) {
      found = inner.net->nat_gateways.find(gateway)->desired_generation;
    });
    return found;
  }
  // Names come in the listing's order. The VPC itself need not exist any more, which the deletion
  // test relies on.
  std::vector<std::string> rule_names(const Uuid& vpc_id) {
    std::vector<std::string> names;
    for (const auto& rule : vpcs().list_firewall_rules_in_vpc(vpc_id).value())
      names.push_back(rule.name);
    return names;
  }
};

TEST_F(Vpcs, AVpcIsMadeWholeAndATakenVniIsDrawnAgain) {
  // Fixes the next VNI draw, so that the number the VPC receives is known.
  random.script({5000});
  // With a block of each address family the VPC gets two seeded rules, one per family.
  const Vpc web = vpc("web", "10.0.0.0/16", "fd00::/48");
  EXPECT_EQ(web.vni, 5000U);
  const RouteTable main = vpcs().get_route_table(web.main_route_table_id).value();
  EXPECT_EQ(main.name, "main");
  EXPECT_EQ(main.description, "Main route table for VPC web");
  EXPECT_TRUE(main.is_main);
  EXPECT_EQ(rule_names(web.id),
            (std::vector<std::string>{"default-allow-intra-vpc", "default-allow-intra-vpc-v6"}));

  random.script({5000, 6000});  // the first draw collides with web's
  const Vpc db = vpc("db", std::nullopt);
  EXPECT_EQ(db.vni, 6000U);
  EXPECT_EQ(vpcs().find_vpc_by_vni(6000).value().id, db.id);
  EXPECT_TRUE(rule_names(db.id).empty());  // no block, no rule

  // Eight draws all give 6000, which db holds. The eighth collision ends the attempt, and the
  // failed create leaves nothing behind.
  random.script(std::deque<uint32_t>(8, 6000));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(vpcs().create_vpc(tenant, project, {.name = "x"})),
                                    "store backend error: VNI exhausted after 8 retries"));
  // The name is refused before any draw, and a project of another tenant is not found.
  EXPECT_EQ(store_text(vpcs().create_vpc(tenant, project, {.name = "web"})),
            "conflict: vpc with name \"web\" already exists in project " + project.to_string());
  add_project(id(1), id(2));
  // Project 2 belongs to tenant 1, so this tenant is told "not found" and does not learn that the
  // project exists.
  EXPECT_EQ(store_text(vpcs().create_vpc(tenant, id(2), {.name = "web"})), "not found");
  EXPECT_TRUE(vpcs().create_vpc(id(1), id(2), {.name = "web"}));  // another project's name
}

TEST_F(Vpcs, ARouteToANatGatewayRaisesItInTheSameStep) {
  const Vpc web = vpc("web");
  // The seeded generation is 1; each count below is that plus the number of changes that touched
  // the gateway.
  const Uuid gateway = seed_gateway(web, 1);
  const RouteTable table =
      vpcs().create_route_table(tenant, project, web.id, {.name = "egress"}).value();
  const Route route = vpcs()
                          .create_route(tenant, project, web.id, table.id,
                                        {.name = "out",
                                         .destination = cidr("0.0.0.0/0"),
                                         .target = RouteTarget::NatGateway{gateway}})
                          .value();
  // Creating the route raised the generation from 1 to 2, although no subnet uses the table yet.
  EXPECT_EQ(generation(gateway), 2U);
  const Subnet app = subnet(web, "app", "10.0.1.0/24");
  EXPECT_EQ(generation(gateway), 2U);  // the main table routes nowhere
  // The subnet moves from the main table to one that routes to the gateway, which raises the
  // generation from 2 to 3.
  vpcs().set_subnet_route_table(app.id, table.id).value();
  EXPECT_EQ(generation(gateway), 3U);
  // The table has both a route and a subnet at this point, so the text also shows that routes are
  // reported before subnets.
  EXPECT_EQ(store_text(vpcs().delete_route_table(table.id)),
            "conflict: route table " + table.id.to_string() + " still has routes");
  vpcs().delete_route(route.id).value();
  // Removing the route counts as a change too, from 3 to 4.
  EXPECT_EQ(generation(gateway), 4U);
  EXPECT_EQ(store_text(vpcs().delete_route_table(table.id)),
            "conflict: route table " + table.id.to_string() + " is still associated with subnets");

  // Destinations are canonical and one per table; the duplicate is reported before the target.
  const auto first = vpcs().create_route(
      tenant, project, web.id, web.main_route_table_id,
      {.name = "r", .destination = cidr("10.1.2.3/16"), .target = RouteTarget::Blackhole{}});
  EXPECT_EQ(first.value().destination.to_string(), "10.1.0.0/16");
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(vpcs().create_route(tenant, project, web.id, web.main_route_table_id,
                                               {.name = "r",
                                                .destination = cidr("10.1.9.9/16"),
                                                .target = RouteTarget::NatGateway{id(77)}})),
                "conflict: route destination 10.1.0.0/16 already exists in route table " +
                    web.main_route_table_id.to_string()));
}

TEST_F(Vpcs, AVpcWithAnythingLeftInItIsRefusedAndUnchanged) {
  const Vpc web = vpc("web");
  const std::string vpc_id = web.id.to_string();
  // The subnet, the extra table and the busy gateway are all present from the start, so each
  // refusal below shows which obstacle is reported ahead of the rest.
  const Subnet app = subnet(web, "app", "10.0.1.0/24");
  const RouteTable extra =
      vpcs().create_route_table(tenant, project, web.id, {.name = "x"}).value();
  const Uuid busy = seed_gateway(web, 1, NatGatewayState::Materializing);

  const auto refused = [&](std::string text) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(vpcs().delete_vpc(web.id)), text));
  };
  refused("conflict: vpc " + vpc_id + " still has subnets attached; delete subnets first");
  vpcs().delete_subnet(app.id).value();
  refused("conflict: vpc " + vpc_id +
          " still has route tables attached; delete route tables first");
  // Only the extra table has to go. The main table does not count as attached and is removed with
  // the VPC.
  vpcs().delete_route_table(extra.id).value();
  refused("conflict: nat gateway " + busy.to_string() + " is busy (materializing); retry shortly");
  // The state is set by hand to end the busy phase. An active gateway no longer stands in the way
  // of the deletion.
  store.seed([&](Inner& inner) {
    (void)inner.net->nat_gateways.modify(
        busy, [](NatGatewayRecord& g) { g.state = NatGatewayState::Active; });
  });
  const Route route = vpcs()
                          .create_route(tenant, project, web.id, web.main_route_table_id,
                                        {.name = "r",
                                         .destination = cidr("0.0.0.0/0"),
                                         .target = RouteTarget::VirtualGateway{}})
                          .value();
  refused("conflict: vpc " + vpc_id +
          " still has routes in its main route table; delete routes first");
  vpcs().delete_route(route.id).value();
  // Sets both totals to 1, since seeding the gateway left them alone; the deletion must bring the
  // tenant's and the project's back to 0.
  store.seed([&](Inner& inner) {  // the gateway as its create charged it
    (void)inner.ledger->tenant_usage.modify(tenant,
                                            [](TenantUsage& u) { u.totals.nat_gateways = 1; });
    (void)inner.ledger->project_usage.modify(project,
                                             [](ProjectUsage& u) { u.totals.nat_gateways = 1; });
  });

  // Has to run while the VPC still exists, as the VPC is what blocks the project's deletion.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(store.tenancy().delete_project(project)),
                                    "conflict: project " + project.to_string() +
                                        " still has VPCs attached; delete them first"));
  vpcs().delete_vpc(web.id).value();
  store.inspect([&](const Inner& inner) {
    EXPECT_TRUE(inner.net->nat_gateways.empty());  // the idle gateway went with its VPC
    EXPECT_TRUE(inner.net->public_ipv4_holders.empty());
    EXPECT_EQ(inner.ledger->tenant_usage.find(tenant)->totals.nat_gateways, 0U);
    EXPECT_EQ(inner.ledger->project_usage.find(project)->totals.nat_gateways, 0U);
    EXPECT_TRUE(inner.net->route_tables.empty());
  });
  // The VNI no longer leads to a VPC, so the lookup by number went with the record.
  EXPECT_EQ(store_text(vpcs().find_vpc_by_vni(web.vni)), "not found");
  EXPECT_FALSE(rule_names(web.id).empty());                          // its rules stay
  EXPECT_TRUE(vpcs().create_vpc(tenant, project, {.name = "web"}));  // the name is free again
}

TEST_F(Vpcs, NamesAreCheckedBeforeTheLock) {
  const std::string long_name(64, 'a');
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"", "conflict: vpc is empty"},
      {long_name, "conflict: vpc exceeds 63 bytes (64 given)"},
      {"a/b", "conflict: vpc contains '/' which is reserved for key separators"},
  };
  for (const auto& c : cases) {
    // The counter is read before the two refused calls and must not have moved after them, which
    // shows that a bad name never gets as far as the store.
    const uint64_t calls = store.store_calls();
    EXPECT_EQ(store_text(vpcs().create_vpc(tenant, project, {.name = c.name})), c.text);
    // "conflict: vpc" is 13 characters long, so the rest of the text can be reused: "conflict: vpc
    // is empty" gives "conflict: subnet is empty". Id 1 names no VPC, yet the name is what gets
    // reported.
    EXPECT_EQ(store_text(vpcs().create_subnet(tenant, project, id(1), {.name = c.name})),
              "conflict: subnet" + c.text.substr(13));
    EXPECT_EQ(store.store_calls(), calls);
  }
  // 63 bytes is the longest name accepted; 64 was refused above.
  EXPECT_TRUE(vpcs().create_vpc(tenant, project, {.name = std::string(63, 'a')}));
}

}  // namespace
}  // namespace corvel::store::mem
