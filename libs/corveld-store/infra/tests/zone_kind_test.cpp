/*
 * Checks that a zone kind reads from any JSON string. A fixed kind maps to its constant, a
 * well-formed new name is kept and written back unchanged, and a malformed one becomes unknown.
 */
#include "corveld-store/infra/zone_kind.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

TEST(InfraZoneKind, EveryStringReadsAndWellFormedNamesWriteBack) {
  const std::string longest(64, 'a');
  // Labels use dashes where the wire form uses underscores. A name of 64 characters is kept but 65
  // is too long; a dash, a capital or a leading digit also makes it unknown.
  const struct {
    std::string read;
    std::optional<FixedZoneKind> fixed;
    std::string label;
    std::string written;
  } cases[] = {
      {"nat_gateway", InfraZoneKind::NatGateway, "nat-gateway", "nat_gateway"},
      {"edge_cache", std::nullopt, "edge-cache", "edge_cache"},
      {"a1_", std::nullopt, "a1-", "a1_"},
      {longest, std::nullopt, longest, longest},
      {longest + "a", InfraZoneKind::Unknown, "unknown", "unknown"},
      {"nat-gateway", InfraZoneKind::Unknown, "unknown", "unknown"},
      {"Fdb", InfraZoneKind::Unknown, "unknown", "unknown"},
      {"1st", InfraZoneKind::Unknown, "unknown", "unknown"},
      {"", InfraZoneKind::Unknown, "unknown", "unknown"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    auto kind = record::from_json<InfraZoneKind>('"' + c.read + '"');
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->fixed(), c.fixed);
    EXPECT_EQ(kind->as_str(), c.label);
    EXPECT_EQ(record::to_json(*kind), '"' + c.written + '"');
  }
  EXPECT_FALSE(record::from_json<InfraZoneKind>("7"));
}

TEST(InfraZoneKind, KindsKnownOnlyByNameStayApart) {
  // Kinds without a constant compare by name, so two new ones are not equal just because neither
  // is recognised.
  auto cache = InfraZoneKind::from_wire("edge_cache");

  EXPECT_TRUE(cache == InfraZoneKind::from_wire("edge_cache"));
  EXPECT_FALSE(cache == InfraZoneKind::from_wire("edge_proxy"));
  EXPECT_FALSE(cache == InfraZoneKind::Unknown);
}

}  // namespace
}  // namespace corvel::store
