/*
 * Checks the two ways a zone spec is written: the payload that describes the zone to create, and
 * the JSON form used to read the spec back. The payload leaves out what is not set and derives
 * some members from others. The JSON form of a NIC spells out its nulls and empty lists. The debug
 * form is checked for leaking first-boot secrets.
 */
#include "corveld-store/infra/zone_spec.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

InfraZoneNic plain_nic() {
  return {.interface = "net0", .nic_tag = "admin", .ip = "10.0.0.5"};
}

std::vector<std::string> keys_of(const record::Value& value) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : value.members()) keys.push_back(key);
  return keys;
}

TEST(InfraZoneSpec, NicPayloadWritesOnlyWhatIsPresent) {
  auto nic = plain_nic();
  // `primary` has no unset state, so it is written even when false; the empty optionals and the
  // empty allow list are left out.
  EXPECT_EQ(nic_payload(nic).to_string(),
            R"({"interface":"net0","ip":"10.0.0.5","nic_tag":"admin","primary":false})");

  // An optional set to false is not the same as one left unset, and must reach the payload.
  nic.allow_ip_spoofing = false;
  nic.mtu = 9000;
  // The port is set to show that it does not appear in the payload, although the JSON form of a
  // NIC does have a member for it.
  nic.zephrun_port = Uuid::parse("5c3b7a4e-0c59-4b53-9d0e-2f6a1c1b9e01").take();
  EXPECT_EQ(nic_payload(nic).to_string(),
            R"({"allow_ip_spoofing":false,"interface":"net0","ip":"10.0.0.5","mtu":9000,)"
            R"("nic_tag":"admin","primary":false})");

  nic.allowed_ips = {"10.0.0.5/32", "10.0.0.6/32"};
  EXPECT_EQ(nic_payload(nic)["allowed_ips"].to_string(), R"(["10.0.0.5/32","10.0.0.6/32"])");
}

TEST(InfraZoneSpec, NicJsonFormKeepsNullsAndTheEmptyAllowList) {
  EXPECT_EQ(record::to_json(plain_nic()),
            R"({"interface":"net0","nic_tag":"admin","ip":"10.0.0.5","netmask":null,)"
            R"("gateway":null,"vlan_id":null,"mtu":null,"primary":false,"zephrun_port":null,)"
            R"("allow_ip_spoofing":null,"allow_mac_spoofing":null,)"
            R"("allow_restricted_traffic":null,"allowed_ips":[]})");
}

InfraZoneSpec zone(InfraZoneKind kind) {
  // The capitals are deliberate: the payload test expects both UUIDs in lower case.
  return {.zone_uuid = Uuid::parse("A1B2C3D4-0000-4000-8000-00000000000A").take(),
          .kind = kind,
          .alias = "corvel-fdb0",
          .image_uuid = Uuid::parse("B1B2C3D4-0000-4000-8000-00000000000B").take(),
          .ram_mb = 2048,
          .cpu_cap = 200,
          .quota_gb = 20,
          .nics = {plain_nic(), plain_nic()}};
}

TEST(InfraZoneSpec, PayloadHasElevenKeysUntilTheListsAndMapsAreFilled) {
  auto spec = zone(InfraZoneKind::Fdb);
  auto payload = infra_zone_payload(spec);
  // The keys come out in alphabetical order, not in the order the spec declares them, so the
  // expected list is sorted too.
  EXPECT_EQ(keys_of(payload),
            (std::vector<std::string>{"alias", "brand", "cpu_cap", "delegate_dataset", "hostname",
                                      "image_uuid", "max_physical_memory", "nics", "quota", "ram",
                                      "uuid"}));
  EXPECT_EQ(payload["uuid"], "a1b2c3d4-0000-4000-8000-00000000000a");
  EXPECT_EQ(payload["image_uuid"], "b1b2c3d4-0000-4000-8000-00000000000b");
  // The single ram_mb value fills both `ram` and `max_physical_memory`; in the same way, the alias
  // also serves as the hostname.
  EXPECT_EQ(payload["ram"], record::Value::natural(2048));
  EXPECT_EQ(payload["max_physical_memory"], record::Value::natural(2048));
  EXPECT_EQ(payload["quota"], record::Value::natural(20));
  EXPECT_EQ(payload["hostname"], "corvel-fdb0");
  EXPECT_EQ(payload["brand"], "morlek-minimal");
  EXPECT_FALSE(payload["nics"][0].find("allow_dhcp_spoofing"));

  spec.resolvers = {"10.0.0.1"};
  spec.customer_metadata = {{"user-script", "#!/bin/sh\n"}};
  spec.internal_metadata = {{"corvel:owner", "x"}};
  payload = infra_zone_payload(spec);
  // Filling the resolvers and the two metadata maps adds one key each: 11 + 3 = 14.
  EXPECT_EQ(payload.members().size(), 14u);
  EXPECT_EQ(payload["customer_metadata"].to_string(), R"({"user-script":"#!/bin/sh\n"})");
}

TEST(InfraZoneSpec, BooterNicsMaySpoofDhcp) {
  auto payload = infra_zone_payload(zone(InfraZoneKind::Booter));
  ASSERT_EQ(payload["nics"].elements().size(), 2u);
  // The permission comes from the zone's kind, not from the NIC, so each NIC of a booter zone gets
  // it without asking; the Fdb payload above has no such key.
  for (const auto& nic : payload["nics"].elements()) {
    EXPECT_EQ(nic["allow_dhcp_spoofing"], record::Value::boolean(true));
  }
}

TEST(InfraZoneSpec, JsonFormDefaultsAndLeavesOutAnAbsentImageSource) {
  constexpr std::string_view minimal =
      R"({"zone_uuid":"a1b2c3d4-0000-4000-8000-00000000000a","kind":"portal","alias":"p",)"
      R"("image_uuid":"b1b2c3d4-0000-4000-8000-00000000000b","ram_mb":1,"cpu_cap":2,)"
      R"("quota_gb":3,"nics":[]})";
  auto spec = record::from_json<InfraZoneSpec>(minimal);
  ASSERT_TRUE(spec) << spec.error().message();
  // A spec that does not mention the delegated dataset gets one, so turning it off has to be
  // explicit.
  EXPECT_TRUE(spec->delegate_dataset);
  EXPECT_TRUE(spec->resolvers.empty() && spec->customer_metadata.empty());
  EXPECT_FALSE(spec->image_source);
  // An absent image source is left out altogether, where the optional members of a NIC are written
  // as null.
  EXPECT_EQ(record::to_json(*spec).find("image_source"), std::string::npos);

  EXPECT_NE(record::from_json<InfraZoneSpec>("7").error().message().find("struct InfraZoneSpec"),
            std::string::npos);
}

TEST(InfraZoneSpec, DebugFormHidesTheFirstBootMetadata) {
  auto spec = zone(InfraZoneKind::Fdb);
  // First-boot metadata can hold cluster secrets, so its values must stay out of anything printed
  // through the debug form.
  spec.customer_metadata = {{"corvel:fdb_cluster_secret", "hunter2"}};
  EXPECT_EQ(record::to_debug(spec).find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace corvel::store
