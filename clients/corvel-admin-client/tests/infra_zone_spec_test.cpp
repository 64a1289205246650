// The provision commands write a store specification and send it as the admin API's record.
#include <gtest/gtest.h>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/infra/first_boot.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corvel::admin {
namespace {

TEST(InfraZoneSpec, TheStoreSpecificationReadsAsTheRequestRecord) {
  // The values sit at the edges on purpose. `UINT64_MAX` would be altered by a detour through a
  // double, and the zeros and `false` would vanish if members equal to their defaults were left
  // out.
  store::InfraZoneSpec spec{
      .zone_uuid = Uuid::random(),
      .kind = store::InfraZoneKind::Notifyd,
      .alias = "corvel-notifyd0",
      .image_uuid = Uuid::random(),
      .image_source = store::InfraImageSource{"https://m", "https://c", "ab", 7},
      .ram_mb = UINT64_MAX,
      .cpu_cap = 0,
      .quota_gb = 20,
      .delegate_dataset = false,
      .nics = {{.interface = "net0",
                .nic_tag = "",
                .ip = "10.0.0.4",
                .vlan_id = 0,
                .primary = true,
                .mac = "02:00:00:00:00:01"}},
      .customer_metadata = store::clickhouse_first_boot_metadata()};

  auto value = record::to_value(spec);
  // A VLAN of 0 is written as a number, while the netmask, which was never set, reads as null. The
  // two must stay distinct.
  EXPECT_EQ(value["nics"][0]["vlan_id"], record::Value::natural(0));
  EXPECT_TRUE(value["nics"][0]["netmask"].is_null());
  EXPECT_FALSE(value["delegate_dataset"].as_bool().value());

  // There and back: store record to value, value to request record, then the same again in
  // reverse. A member that the request record lacked or narrowed would show up as a difference
  // from `spec`.
  auto request = record::from_value<InfraZoneSpec>(value);
  ASSERT_TRUE(request) << request.error().message();
  auto back = record::from_value<store::InfraZoneSpec>(record::to_value(*request));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, spec);
}

}  // namespace
}  // namespace corvel::admin
