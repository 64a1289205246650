/*
 * Checks what the zones of the control network have in common: one primary NIC built from the
 * plan, sizes converted from the arguments, and a new zone UUID for each spec.
 */
#include "corveladm/setup/base_spec.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"

namespace corveladm::setup {
namespace {

TEST(BaseSpec, OnePrimaryNicOnTheControlNetworkAndAFreshUuid) {
  const Plan plan{.control_nic_tag = "corvel0", .control_netmask = "255.255.255.0"};
  corvel::channel::ImageEntry image;
  image.uuid = Uuid::random();
  auto spec = base_spec(plan, store::InfraZoneKind::Fdb, "corvel-fdb0", image, "10.0.0.2", 4, 30);
  const auto again =
      base_spec(plan, store::InfraZoneKind::Fdb, "corvel-fdb0", image, "10.0.0.2", 4, 30);
  EXPECT_NE(spec.zone_uuid, again.zone_uuid);

  // The size is given in GiB and stored in MiB: 4 becomes 4 * 1024 = 4096. The quota of 30 is kept
  // as given.
  EXPECT_EQ(spec.ram_mb, 4096u);
  EXPECT_EQ(spec.quota_gb, 30u);
  EXPECT_EQ(spec.image_uuid, image.uuid);
  EXPECT_TRUE(spec.resolvers.empty());
  ASSERT_EQ(spec.nics.size(), 1u);
  // The plan has no gateway, so the payload has no such key, rather than a null.
  EXPECT_EQ(record::to_json(store::nic_payload(spec.nics[0])),
            R"({"interface":"net0","ip":"10.0.0.2","mtu":1500,"netmask":"255.255.255.0",)"
            R"("nic_tag":"corvel0","primary":true,"vlan_id":0})");

  // With the UUIDs made equal, the same JSON shows that nothing else differs between two calls.
  spec.zone_uuid = again.zone_uuid;
  EXPECT_EQ(record::to_json(spec), record::to_json(again));
}

TEST(BaseSpec, CarriesTheGatewayAndResolverWhenThePlanHasThem) {
  const Plan plan{.control_nic_tag = "admin",
                  .control_netmask = "255.255.0.0",
                  .control_gateway = "10.0.0.1",
                  .resolver = "10.0.0.53"};
  const auto spec =
      base_spec(plan, store::InfraZoneKind::Dnsedge, "corvel-dnsedge0", {}, "10.0.9.9", 1, 10);
  EXPECT_EQ(spec.nics[0].gateway, "10.0.0.1");
  EXPECT_EQ(spec.resolvers, std::vector<std::string>{"10.0.0.53"});
  EXPECT_EQ(spec.cpu_cap, 200u);
}

}  // namespace
}  // namespace corveladm::setup
