/*
 * Covers the records behind NAS gateways: the gateway set of a VPC, the storage addresses gateways
 * claim, and the image a gateway instance runs. The three tests are independent, each with its own
 * ids. A set has to be moved to Deleting before it can be removed. An address claim belongs to a
 * scope and a holder, and both claims and releases can be repeated by the holder. Instances for
 * the image test are seeded into the compute state, because the edge interface is used here just
 * to change them.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class NasGatewaySetTest : public NetTest {
 protected:
  EdgeStore& edge() { return store.edge(); }
  static Ipv4Addr v4(std::string_view text) { return Ipv4Addr::parse(text).value(); }
};

TEST_F(NasGatewaySetTest, OneSetPerVpcRemovedOnlyOnceDeletingAndEmpty) {
  const NasGatewaySet set{.id = id(10), .vpc_id = id(20), .created_at = clock.now()};
  EXPECT_EQ(edge().create_nas_gateway_set(set).value(), set);
  // The new set has an id of its own, so the refusal comes from the VPC, which already has one.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(
          store_text(edge().create_nas_gateway_set(NasGatewaySet{.id = id(11), .vpc_id = id(20)})),
          fmt::format("conflict: VPC {} already has a gateway set", id(20).to_string())));
  EXPECT_EQ(edge().get_nas_gateway_set_for_vpc(id(20)).value(), set);
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().delete_nas_gateway_set(set.id)),
                                    fmt::format("conflict: gateway set {} is provisioning, not "
                                                "deleting",
                                                set.id.to_string())));
  const NasGatewaySet deleting =
      edge()
          .update_nas_gateway_set(set.id,
                                  NasGatewaySetChange::State{.state = NasGatewaySetState::Deleting},
                                  clock.now())
          .value();
  EXPECT_EQ(deleting.state, NasGatewaySetState::Deleting);
  // The id is looked up before the change matters: an empty change on an unknown set is still "not
  // found".
  EXPECT_EQ(store_text(edge().update_nas_gateway_set(id(12), {}, clock.now())), "not found");
  ASSERT_TRUE(edge().delete_nas_gateway_set(set.id));
  // Deleting a set that is already gone succeeds. The read after it also succeeds and holds
  // nothing, so absence is not an error for either call.
  EXPECT_UNCHANGED(store, EXPECT_TRUE(edge().delete_nas_gateway_set(set.id)));
  EXPECT_FALSE(edge().get_nas_gateway_set(set.id).value());
  EXPECT_TRUE(edge().list_nas_gateway_sets()->empty());
}

TEST_F(NasGatewaySetTest, AStorageAddressIsHeldOncePerScopeAndGivenBackOnlyByItsHolder) {
  const Uuid scope = id(30), other_scope = id(31), first = id(40), second = id(41);
  const std::vector<Ipv4Addr> candidates = {v4("10.9.0.5"), v4("10.9.0.6")};
  EXPECT_EQ(edge().claim_nas_storage_ip(scope, candidates, first).value(), v4("10.9.0.5"));
  // A holder that already has an address in the scope gets it back before the candidates are
  // considered, which is why an empty list works here.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(edge().claim_nas_storage_ip(scope, {}, first).value(), v4("10.9.0.5")));
  EXPECT_EQ(edge().claim_nas_storage_ip(scope, candidates, second).value(), v4("10.9.0.6"));
  EXPECT_EQ(edge().claim_nas_storage_ip(other_scope, candidates, second).value(), v4("10.9.0.5"));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(edge().claim_nas_storage_ip(scope, candidates, id(42))),
                             "conflict: every gateway storage address is taken"));
  // A release by someone who isn't the holder reports success but leaves the claim alone, so
  // success does not prove that the address is free.
  EXPECT_UNCHANGED(store,
                   EXPECT_TRUE(edge().release_nas_storage_ip(scope, v4("10.9.0.5"), second)));
  ASSERT_TRUE(edge().release_nas_storage_ip(scope, v4("10.9.0.5"), first));
  EXPECT_EQ(edge().claim_nas_storage_ip(scope, candidates, id(42)).value(), v4("10.9.0.5"));
}

TEST_F(NasGatewaySetTest, OnlyANasGatewayTakesANewImage) {
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.compute->instances.put(
        id(50), Instance{.id = id(50),
                         .name = "gateway",
                         .image_id = id(60),
                         .provenance = InstanceProvenance::PlatformNasGateway}));
    // This instance is given no provenance, so it keeps the default and is not taken for a NAS
    // gateway.
    ASSERT_TRUE(inner.compute->instances.put(id(51), Instance{.id = id(51), .name = "web"}));
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().set_nas_gateway_image(id(51), id(61))),
                                    fmt::format("conflict: instance {} is not a NAS gateway",
                                                id(51).to_string())));
  // Setting the image the gateway already has writes nothing, so its update time stays as it was
  // too.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(edge().set_nas_gateway_image(id(50), id(60))->image_id, id(60)));
  // The clock moves on so that the new update time can be told apart from the earlier one.
  clock.sleep(1s);
  const Instance moved = edge().set_nas_gateway_image(id(50), id(61)).value();
  EXPECT_EQ(moved.image_id, id(61));
  EXPECT_EQ(moved.updated_at, clock.now());
  EXPECT_EQ(store_text(edge().set_nas_gateway_image(id(52), id(61))), "not found");
}

}  // namespace
}  // namespace corvel::store::mem
