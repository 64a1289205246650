/*
 * Checks edge cluster records in the in-memory store through the EdgeStore interface. The fixture
 * seeds one NAT gateway and one floating IP straight into the store's state, and the test then
 * creates clusters that bind them. It reads the clusters back by id, as a list and by resource,
 * goes through requests that are refused, and ends with a delete. The steps share one store and
 * depend on their order: the duplicate-name refusal needs the first cluster in place, and the last
 * create needs the name that the delete has freed.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/held_address.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class EdgeClusterTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    store.seed([&](Inner& inner) {
      // The id given to held has to be the id the record is stored under, so that the address and
      // its holder agree.
      ASSERT_TRUE(inner.net->nat_gateways.put(
          gateway,
          NatGatewayRecord{.id = gateway,
                           .vpc_id = id(70),
                           .name = "egress",
                           .public_address = held(inner, "203.0.113.80", "nat_gateway", gateway)}));
      ASSERT_TRUE(inner.net->floating_ips.put(
          floating, FloatingIp{.id = floating,
                               .name = "f",
                               .address = held(inner, "203.0.113.81", "floating_ip", floating)}));
    });
  }
  EdgeStore& edge() { return store.edge(); }

  const Uuid gateway = id(80), floating = id(81);
  const EdgeClusterResource nat{EdgeClusterResource::NatGateway{id(80)}};
  const EdgeClusterResource fip{EdgeClusterResource::FloatingIp{id(81)}};
};

TEST_F(EdgeClusterTest, AClusterOwnsOnlyResourcesThatExistAndSuitItsKind) {
  const EdgeCluster shared =
      edge()
          .create_edge_cluster(
              {.name = "shared", .kind = EdgeClusterKind::Shared, .bound_resources = {nat, fip}})
          .value();
  EXPECT_EQ(shared.desired_generation, 1U);
  EXPECT_FALSE(shared.realized.applied_generation);
  const EdgeCluster second =
      edge().create_edge_cluster({.name = "nat", .bound_resources = {nat}}).value();
  // One resource may be bound by several clusters at once: the gateway is in both shared and nat,
  // while the floating IP is in shared alone.
  EXPECT_EQ(edge().list_edge_clusters_for_resource(nat)->size(), 2U);
  EXPECT_EQ(edge().get_edge_cluster(shared.id).value(), shared);
  EXPECT_EQ(edge().list_edge_clusters()->size(), 2U);

  const std::string nat_label = "nat_gateway:" + gateway.to_string();
  // Each request breaks one rule. The gateway under FloatingIpDecap is refused although it exists,
  // because the kind does not suit it, and id(99) is refused because no gateway was seeded under
  // it.
  const std::pair<NewEdgeCluster, std::string> refusals[] = {
      {{.name = " padded"}, "conflict: edge_cluster has leading or trailing whitespace"},
      {{.name = "shared"}, "conflict: edge cluster with name \"shared\" already exists"},
      {{.name = "x", .bound_resources = {nat, nat}},
       fmt::format("conflict: edge cluster resource {} is listed more than once", nat_label)},
      {{.name = "x", .kind = EdgeClusterKind::FloatingIpDecap, .bound_resources = {nat}},
       fmt::format("conflict: edge cluster kind FloatingIpDecap cannot bind resource {}",
                   nat_label)},
      {{.name = "x", .bound_resources = {EdgeClusterResource::NatGateway{id(99)}}}, "not found"},
  };
  for (const auto& [request, text] : refusals) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().create_edge_cluster(request)), text));
  }

  // A delete leaves the resources and the other cluster's claim on them.
  ASSERT_TRUE(edge().delete_edge_cluster(shared.id));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(edge().delete_edge_cluster(shared.id)), "not found"));
  const auto left = edge().list_edge_clusters_for_resource(nat).value();
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].id, second.id);
  // The deleted cluster was the sole one to bind the floating IP, so its list is empty, which is a
  // success and not a "not found".
  EXPECT_TRUE(edge().list_edge_clusters_for_resource(fip)->empty());
  EXPECT_TRUE(edge().create_edge_cluster({.name = "shared"}));
}

}  // namespace
}  // namespace corvel::store::mem
