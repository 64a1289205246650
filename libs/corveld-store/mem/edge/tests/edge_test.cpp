/*
 * Exercises the parts of EdgeStore that track generations and realization reports, and the reads
 * that join them to gateways, clusters and gateway sets. Tests go through the public interface,
 * but seed records directly into the inner state where a case needs a value that calls would not
 * reach, such as a counter at its maximum. Reports are keyed by resource and realizer, and the
 * applied generation a gateway view shows comes from such a report. The view test therefore seeds
 * first, reports second and reads last.
 */
#include <limits>

#include <gtest/gtest.h>

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/tests/held_address.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class Edge : public NetTest {
 protected:
  EdgeStore& edge() { return store.edge(); }
  // Shortens a report to what the tests vary: the status defaults to Accepted and the optional
  // last argument stays empty.
  Result<> report(const NetworkResourceId& resource, RealizerId realizer, uint64_t generation,
                  RealizationStatus status = RealizationStatus::Accepted) {
    return edge().record_network_realization(resource, std::move(realizer), generation, status,
                                             std::nullopt);
  }
};

TEST_F(Edge, PortGenerationsStartAtOneAndStopAtTheTop) {
  // No generation was stored for this port, and it still reads as 1. The first bump therefore
  // gives 2, not 1.
  EXPECT_EQ(edge().get_port_generation(id(1)).value(), 1U);
  EXPECT_EQ(edge().bump_port_generation(id(1)).value(), 2U);
  EXPECT_EQ(edge().bump_port_generation(id(1)).value(), 3U);
  // A counter at its maximum can't be reached by bumping in a test, so it is planted. One more
  // step would wrap to 0 and make the port look older than before, so the bump is refused instead.
  store.seed([&](Inner& inner) {
    inner.net->port_generations[id(2)] = std::numeric_limits<uint64_t>::max();
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().bump_port_generation(id(2))),
                                    "store backend error: port generation overflow "
                                    "(operationally unreachable)"));
}

TEST_F(Edge, RealizationRowsNeverGoBackwardsAndReadByRealizer) {
  const NetworkResourceId gateway = NetworkResourceId::NatGateway{id(1)};
  ASSERT_TRUE(report(gateway, RealizerId::EdgeCluster{id(3)}, 5));
  ASSERT_TRUE(report(gateway, RealizerId::Cn{id(9)}, 2));
  ASSERT_TRUE(report(gateway, RealizerId::Cn{id(4)}, 7, RealizationStatus::Applied));
  // A report at the same generation is accepted and may change the status: 5 after 5 passes here,
  // while 4 after 5 is refused below. Rows of other realizers don't count, so the 7 from a Cn has
  // no bearing on this one.
  ASSERT_TRUE(report(gateway, RealizerId::EdgeCluster{id(3)}, 5, RealizationStatus::Applied));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(report(gateway, RealizerId::EdgeCluster{id(3)}, 4)),
                                    "conflict: backward generation report for nat_gateway " +
                                        id(1).to_string() + ": existing=5, attempted=4"));
  std::vector<std::pair<std::string, Uuid>> order;
  for (const auto& row : edge().list_network_realizations(gateway).value())
    order.emplace_back(std::string(row.realizer.kind_tag()), row.realizer.id());
  // Rows sort by the realizer's kind tag first and its id second. That is why id(3) comes last
  // although it is the smallest id: "cn" sorts before "edge_cluster".
  EXPECT_EQ(order, (std::vector<std::pair<std::string, Uuid>>{
                       {"cn", id(4)}, {"cn", id(9)}, {"edge_cluster", id(3)}}));
  // Another kind of resource under the same id keeps rows of its own.
  EXPECT_TRUE(edge().list_network_realizations(NetworkResourceId::Vpc{id(1)}).value().empty());
}

TEST_F(Edge, GatewaysClustersAndSetsAreReadAsTheirViews) {
  store.seed([&](Inner& inner) {
    // The ids go in as 3, 1, 2 so that the ordered pages below can't come from insertion order.
    // Gateway 2 is the one in state Failed.
    for (int n : {3, 1, 2}) {
      (void)inner.net->nat_gateways.put(
          id(n),
          NatGatewayRecord{
              .id = id(n),
              .vpc_id = id(100),
              .name = "gw" + std::to_string(n),
              .public_address = held(inner, fmt::format("203.0.113.{}", n), "nat_gateway", id(n)),
              .state = n == 2 ? NatGatewayState::Failed : NatGatewayState::Active,
              .desired_generation = 4});
    }
    (void)inner.net->edge_clusters.put(
        id(20), EdgeClusterRecord{.id = id(20),
                                  .name = "edge",
                                  .bound_resources = {EdgeClusterResource::NatGateway{id(1)}}});
    for (int n : {31, 30}) {
      (void)inner.services->nas_gateway_set.put(id(n),
                                                NasGatewaySet{.id = id(n), .vpc_id = id(100)});
    }
  });
  // The report comes from a Cn at generation 4, equal to the seeded desired generation. It is what
  // the gateway's view shows as applied below.
  ASSERT_TRUE(report(NetworkResourceId::NatGateway{id(1)}, RealizerId::Cn{id(4)}, 4,
                     RealizationStatus::Applied));

  // Three gateways with a limit of 2 give 1 and 2 and say that more follow. Passing the page's
  // last value back as the cursor yields the remaining one.
  const auto page = edge().list_nat_gateways_page(id(100), std::nullopt, 2).value();
  ASSERT_EQ(page.items.size(), 2U);
  EXPECT_EQ(page.items[0].id, id(1));
  EXPECT_EQ(page.items[0].realized.applied_generation, std::optional<uint64_t>(4));
  EXPECT_TRUE(page.has_more);
  const auto rest = edge().list_nat_gateways_page(id(100), page.last, 2).value();
  EXPECT_EQ(rest.items.size(), 1U);
  EXPECT_FALSE(rest.has_more);
  // A limit of 0 does not mean an empty page: the one failed gateway is still returned.
  const auto failed =
      edge().list_nat_gateways_in_state_page(NatGatewayState::Failed, std::nullopt, 0);
  ASSERT_EQ(failed.value().items.size(), 1U);
  EXPECT_EQ(failed.value().items[0].id, id(2));

  // The record was seeded at generation 4, so one bump gives 5.
  EXPECT_EQ(edge().bump_nat_gateway_generation(id(1)).value(), 5U);
  edge().set_nat_gateway_undesired_since(id(1), clock.now()).value();
  EXPECT_EQ(store_text(edge().bump_nat_gateway_generation(id(9))), "not found");

  const auto clusters =
      edge().list_edge_clusters_for_resource(EdgeClusterResource::NatGateway{id(1)}).value();
  ASSERT_EQ(clusters.size(), 1U);
  EXPECT_EQ(clusters[0].id, id(20));
  // Id 1 is bound as a NAT gateway, so asking for a floating IP with the same id finds no cluster.
  // The kind is part of the match.
  EXPECT_TRUE(edge()
                  .list_edge_clusters_for_resource(EdgeClusterResource::FloatingIp{id(1)})
                  .value()
                  .empty());
  EXPECT_EQ(edge().get_nas_gateway_set_for_vpc(id(100)).value()->id, id(30));  // the smallest id
  // A VPC without a set is a successful answer that holds nothing, so callers have to test the
  // inner value as well as the result.
  EXPECT_FALSE(edge().get_nas_gateway_set_for_vpc(id(101)).value());
  EXPECT_EQ(edge().backfill_ssh_relay_tenant_index().value(), 0U);
}

}  // namespace
}  // namespace corvel::store::mem
