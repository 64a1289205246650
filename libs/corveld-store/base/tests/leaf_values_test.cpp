/*
 * Tests small value types: network resource identities, instance enums with build placement and
 * CPU tiers, and MAC addresses. The record types go through JSON and schemas, which fixes the
 * names and fields that other readers depend on. For MACs, written forms are reduced to one
 * canonical form, and generated addresses must already be in it.
 */
#include <map>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/base/instance_values.hpp"
#include "corveld-store/base/mac_source.hpp"
#include "corveld-store/base/network_resource_id.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store {
namespace {

const Uuid ID = Uuid::parse("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19").take();

TEST(NetworkResourceId, KindAndIdMakeTheIdentity) {
  NetworkResourceId gateway = NetworkResourceId::NatGateway{ID};
  EXPECT_EQ(record::to_json(gateway),
            R"({"kind":"nat_gateway","id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19"})");
  // The fields may come in either order, although writing puts kind first.
  EXPECT_EQ(record::from_json<NetworkResourceId>(
                R"({"id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19","kind":"nat_gateway"})")
                .take(),
            gateway);
  // Refused for lack of an id; the next one has a good id but a kind that is not in the set.
  EXPECT_FALSE(record::from_json<NetworkResourceId>(R"({"kind":"vpc"})"));
  EXPECT_FALSE(record::from_json<NetworkResourceId>(
      R"({"kind":"load_balancer","id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19"})"));

  // Both rows share one uuid, so the map's ordering has to look at the kind too; on the id alone
  // the second row would be dropped as a duplicate.
  std::map<NetworkResourceId, int> rows{{NetworkResourceId::Vpc{ID}, 1},
                                        {NetworkResourceId::Nic{ID}, 2}};
  EXPECT_EQ(rows.size(), 2u);

  auto schema = record::schema_of<NetworkResourceId>(record::SchemaSettings::data_model());
  const auto& one_of = schema["oneOf"].elements();
  // A kind added to or removed from the type changes this count.
  ASSERT_EQ(one_of.size(), 11u);
  EXPECT_EQ(one_of.front()["properties"]["kind"]["enum"][0], "vpc");
  EXPECT_EQ(one_of.back()["properties"]["kind"]["enum"][0], "edge_cluster");
}

TEST(InstanceValues, NewerValuesReadAsUnknown) {
  // An unrecognised name reads as Unknown instead of failing, and Unknown does not count as
  // tenant-owned.
  EXPECT_EQ(record::from_json<InstanceProvenance>(R"("platform-dns-relay")").take(),
            InstanceProvenance::Unknown);
  EXPECT_FALSE(is_tenant_owned(InstanceProvenance::Unknown));
  EXPECT_TRUE(is_tenant_owned(InstanceProvenance::Tenant));
  EXPECT_EQ(record::from_json<InstanceSizingMode>(R"("package-or-free-form")").take(),
            InstanceSizingMode::PackageOrFreeForm);
  // The unrecognised name is not kept: reading "per-core" and writing it back gives "unknown".
  EXPECT_EQ(record::to_json(record::from_json<InstanceSizingMode>(R"("per-core")").take()),
            R"("unknown")");
  // The known name is any_cn with an underscore, so the hyphenated spelling falls to Unknown.
  EXPECT_EQ(record::from_json<BuildPlacementMode>(R"("any-cn")").take(),
            BuildPlacementMode::Unknown);

  auto provenance = record::schema_of<InstanceProvenance>(record::SchemaSettings::data_model());
  EXPECT_EQ(provenance["oneOf"].elements().size(), 7u);
  EXPECT_EQ(provenance["oneOf"][0]["enum"][0], "tenant");
}

TEST(InstanceValues, BuildPlacementWritesItsTagOnlyWhenSet) {
  EXPECT_EQ(record::to_json(BuildPlacement{}), R"({"mode":"tagged","tag":"image-build"})");
  EXPECT_EQ(record::to_json(BuildPlacement{BuildPlacementMode::AnyCn, {}}), R"({"mode":"any_cn"})");
  // Whether the tag is written depends on its being set, not on the mode.
  EXPECT_EQ(record::to_json(BuildPlacement{BuildPlacementMode::AnyCn, "gpu"}),
            R"({"mode":"any_cn","tag":"gpu"})");
  // The tag may be missing on reading, but the mode may not, and neither may the upper memory
  // bound of a CpuTier.
  EXPECT_TRUE(record::from_json<BuildPlacement>(R"({"mode":"tagged"})"));
  EXPECT_FALSE(record::from_json<BuildPlacement>(R"({"tag":"gpu"})"));
  EXPECT_FALSE(record::from_json<CpuTier>(R"({"cpu":2,"memory_gib_min":4})"));

  // Both bounds are inclusive: with minimum and maximum at 4, 4 is admitted while 3 and 5 are not.
  CpuTier tier{.cpu = 2, .memory_gib_min = 4, .memory_gib_max = 4};
  EXPECT_TRUE(tier.admits(4));
  EXPECT_FALSE(tier.admits(5) || tier.admits(3));
}

TEST(Mac, CanonicalFormOfEveryWrittenForm) {
  // Separators may stand anywhere, as in "0:20a1b2c3d4e"; what matters is that 12 hex digits
  // remain.
  for (auto text : {"02-0A-1B-2C-3D-4E", "020a.1b2c.3d4e", "020A1B2C3D4E", "02 0a 1b 2c 3d 4e",
                    "02:0a:1b:2c:3d:4e", "0:20a1b2c3d4e"}) {
    auto mac = canonical_mac(text);
    EXPECT_EQ(mac ? *mac : mac.error().message(), "02:0a:1b:2c:3d:4e") << text;
  }
  // Too few or too many digits fail, as do x, underscore and tab. The last text is 12 bytes long
  // but has only 10 digits, so counting bytes is not enough.
  for (auto text : {"020a1b2c3d4", "020a1b2c3d4e5", "0x020a1b2c3d4e", "02_0a_1b_2c_3d_4e",
                    "02\t0a\t1b\t2c\t3d\t4e", "020a1b2c3d\xc3\xa9"}) {
    EXPECT_FALSE(canonical_mac(text)) << text;
  }
  EXPECT_EQ(canonical_mac("02:0a:1b:2c:3d:4g").error().message(),
            "conflict: mac \"02:0a:1b:2c:3d:4g\" is not 12 hex digits");
  EXPECT_EQ(canonical_mac("").error().message(), "conflict: mac \"\" is not 12 hex digits");
}

TEST(Mac, GeneratedMacsAreLocalUnicastAndCanonical) {
  // Even from all-ones bytes the first octet is 02: the locally administered bit is set and the
  // multicast bit is clear.
  EXPECT_EQ(generate_mac([](size_t count) { return std::string(count, '\xff'); }),
            "02:ff:ff:ff:ff:ff");
  for (int i = 0; i < 32; ++i) {
    auto mac = generate_mac();
    EXPECT_TRUE(mac.starts_with("02:"));
    EXPECT_EQ(canonical_mac(mac).take(), mac);
  }
}

}  // namespace
}  // namespace corvel::store
