// Placement records: a node's placement row and its two changes, profiles, and the affinity rules
// on the wire.
#include <cmath>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/compute/affinity.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/placement_profiles.hpp"
#include "corveld-store/infra/cluster_intent.hpp"

namespace corvel::store {
namespace {

// The three members a placement cannot be read without, kept without braces; in the format string
// below, `{{` and `}}` each print one brace around them.
constexpr std::string_view KEY = R"("server_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2",)"
                                 R"("updated_at":"2026-01-02T03:04:05Z","updated_by":"op")";

TEST(CnPlacement, ReadsFromItsKeyAlone) {
  auto placement = record::from_json<CnPlacement>(fmt::format("{{{}}}", KEY));
  ASSERT_TRUE(placement) << placement.error().message();
  EXPECT_FALSE(placement->labels_split || placement->reserved || placement->cordoned);
  auto json = record::to_json(*placement);
  // The pattern omits the opening quote but keeps the closing one, so `labels_split` does not
  // match it. An empty label map is left out of the JSON, while an empty sandbox is written as
  // `{}`.
  EXPECT_FALSE(json.contains("labels\"")) << json;
  EXPECT_TRUE(json.contains(R"("sandbox":{})")) << json;
  placement->labels = {{"image-build", "true"}};
  EXPECT_TRUE(record::to_json(*placement).contains(R"("labels":{"image-build":"true"})"));
  EXPECT_EQ(
      record::schema_of<CnPlacement>(record::SchemaSettings::data_model())["required"].to_string(),
      R"(["server_uuid","updated_at","updated_by"])");
  // A source the reader knows must bring its fields, and `answers_hash` is absent here; a source
  // name it does not know reads as Unknown.
  EXPECT_FALSE(
      record::from_json<CnFaultDomainProvenance>(R"({"source":"cluster_intent","revision":1})"));
  EXPECT_TRUE(record::from_json<CnFaultDomainProvenance>(R"({"source":"operator"})")
                  .value()
                  .is<CnFaultDomainProvenance::Unknown>());
}

// The result follows the order of the keys: `zone` and `old` move as text, `pools` stays because
// it is a list, `labelled` reports the label that already stood there, the second `zone` finds its
// trait gone, and `only-label` is skipped because no trait bears that name.
TEST(CnPlacement, SplitLabelsMovesBooleanAndTextTraits) {
  CnPlacement placement{.traits = {{"image-build", TraitValue::Bool(true)},
                                   {"old", TraitValue::Bool(false)},
                                   {"zone", TraitValue::String("a")},
                                   {"pools", TraitValue::List{"x"}},
                                   {"labelled", TraitValue::String("trait")}},
                        .labels = {{"labelled", "label"}, {"only-label", "x"}}};
  const std::vector<std::string> keys = {"zone", "pools",      "old",        "labelled",
                                         "zone", "only-label", "image-build"};
  auto moved = placement.split_labels(keys);
  EXPECT_EQ(moved,
            (std::vector<std::pair<std::string, std::string>>{
                {"zone", "a"}, {"old", "false"}, {"labelled", "label"}, {"image-build", "true"}}));
  // Four of the five traits are gone: `labelled` leaves the traits too, although its own text
  // loses to the existing label.
  EXPECT_EQ(placement.traits.size(), 1u);
  EXPECT_TRUE(placement.traits.contains("pools"));
  EXPECT_EQ(placement.labels.at("labelled"), "label");
  EXPECT_TRUE(placement.labels_split);

  // Splitting with no keys still sets the flag, so it tells that the split ran, not that something
  // moved.
  CnPlacement empty;
  EXPECT_TRUE(empty.split_labels({}).empty());
  EXPECT_TRUE(empty.labels_split);
}

// Everything comes from the intent: revision 12 shows in both the provenance and the author
// `cluster-intent:12`, and the update time is the import time, 9 seconds after the epoch, rather
// than the current time.
TEST(CnPlacement, ClusterIntentAssignsTheFaultDomain) {
  CnPlacement placement{.fault_domain = "rack-3", .updated_by = "op"};
  ClusterIntent intent{.revision = 12, .answers_hash = "abc", .imported_at = Time::from_unix(9)};
  placement.apply_cluster_intent_fault_domain("rack-7", intent);
  EXPECT_EQ(placement.fault_domain, "rack-7");
  EXPECT_EQ(record::to_json(placement.fault_domain_provenance),
            R"({"source":"cluster_intent","revision":12,"answers_hash":"abc"})");
  EXPECT_EQ(placement.updated_by, "cluster-intent:12");
  EXPECT_EQ(placement.updated_at, Time::from_unix(9));
}

TEST(CnPlacement, RamOvercommitIsFiniteAndAtLeastOne) {
  const float inf = INFINITY;
  for (auto ratio : {std::optional<float>(), std::optional(1.0f), std::optional(64.0f)}) {
    EXPECT_TRUE(validate_cn_ram_overcommit(ratio));
  }
  // Infinity is above 1.0 and NaN makes `ratio < 1.0` false, so a lower bound alone would let both
  // through; 1.0 itself is accepted above.
  for (float ratio : {0.99f, 0.0f, -2.0f, inf, NAN}) {
    EXPECT_EQ(validate_cn_ram_overcommit(ratio).error().message(),
              "conflict: RAM overcommit must be finite and at least 1.0, or null to inherit the "
              "default");
  }
}

TEST(PlacementProfiles, TheBuiltInSet) {
  auto set = PlacementProfiles::builtin();
  EXPECT_EQ(set.active, "spread");
  std::vector<std::string> names;
  for (const auto& profile : set.profiles) {
    names.push_back(profile.name);
    EXPECT_TRUE(profile.builtin);
    EXPECT_EQ(profile.weights.size(), 11u);
    EXPECT_EQ(profile.weights.begin()->first, "score-affinity-preferred");
    EXPECT_EQ(profile.weights.rbegin()->first, "score-uniform-random");
  }
  EXPECT_EQ(fmt::format("{}", fmt::join(names, " ")),
            "spread consolidate balanced performance isolation power-save");
  EXPECT_EQ(set.profiles[3].weights.at("score-avoid-hot-now"), 2.5f);
  const auto json = record::to_json(set.profiles[0]);
  // A float weight is widened to double when written, so 0.1 shows the digits of its nearest float
  // while 1.5 is exact; the comma in the second pattern proves that no digits follow.
  EXPECT_TRUE(json.contains(R"("score-uniform-random":0.10000000149011612)")) << json;
  EXPECT_TRUE(json.contains(R"("score-avoid-hot-now":1.5,)")) << json;

  auto copy = PlacementProfiles::builtin();
  EXPECT_EQ(copy, set);
  // Equality counts keys, so an added weight of zero makes the sets differ, as does a changed
  // order of profiles. Weights compare as numbers, so -0.0 equals the built-in zero.
  copy.profiles[0].weights["score-new"] = 0;
  EXPECT_NE(copy, set);
  copy = set;
  std::swap(copy.profiles[0], copy.profiles[1]);
  EXPECT_NE(copy, set);
  copy = set;
  copy.profiles[0].weights["score-diurnal-fit"] = -0.0f;
  EXPECT_EQ(copy, set);
}

// An unknown member is dropped and an absent `builtin` reads as false, but a null one is refused.
// Fields may also come by position: with two given, `builtin` takes its default and the missing
// weights are reported at index 3. The value 1e39 is beyond the largest float, about 3.4e38.
TEST(PlacementProfiles, ReadingAndResolution) {
  const struct {
    std::string_view json, want;
  } cases[] = {
      {R"({"name":"a","description":"d","weights":{"s":2},"x":1})",
       R"({"name":"a","description":"d","builtin":false,"weights":{"s":2.0}})"},
      {R"(["a","d",true,{"s":0.1}])",
       R"({"name":"a","description":"d","builtin":true,"weights":{"s":0.10000000149011612}})"},
      {R"(["a","d"])",
       "invalid length 3, expected struct PlacementProfile with 4 elements at line 1 column 9"},
      {R"({"name":"a","description":"d","builtin":null,"weights":{}})",
       "invalid type: null, expected a boolean at line 1 column 44"},
      {R"({"name":"a","description":"d","weights":{"s":"1"}})",
       R"(invalid type: string "1", expected f32 at line 1 column 48)"},
      {R"({"name":"a","description":"d","weights":{"s":1e39}})",
       "number out of range at line 1 column 49"},
  };
  for (const auto& c : cases) {
    auto profile = record::from_json<PlacementProfile>(c.json);
    EXPECT_EQ(profile ? record::to_json(*profile) : profile.error().message(), c.want) << c.json;
  }

  // Names match by exact case, so `Spread` finds nothing and the first profile is used instead.
  // The result points into the set itself, and an empty set gives null.
  PlacementProfiles set{.active = "Spread",
                        .profiles = {{.name = "consolidate"}, {.name = "spread"}}};
  EXPECT_EQ(set.active_profile()->name, "consolidate");
  set.active = "spread";
  EXPECT_EQ(set.active_profile(), &set.profiles[1]);
  EXPECT_EQ(PlacementProfiles{}.active_profile(), nullptr);
}

TEST(InstanceAffinity, TaggedForms) {
  const auto id = Uuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad2").value();
  AffinityRule rule{.kind = AffinityKind::VmToHost,
                    .op = AffinityOp::NotIn,
                    .selector = AffinitySelector::CnTraitMatch{"gpu", "a100"}};
  // The selector carries its tag in `kind` and its content in `value`; the scope, not set on the
  // rule, is written as `required`.
  EXPECT_EQ(record::to_json(rule),
            R"({"kind":"vm-to-host","scope":"required","op":"not-in","selector":)"
            R"({"kind":"cn_trait_match","value":{"key":"gpu","value":"a100"}}})");
  EXPECT_EQ(record::to_json(AffinitySelector(AffinitySelector::InstanceIds{{id}})),
            R"({"kind":"instance_ids","value":["7d444840-9dc0-11d1-b245-5ffdce74fad2"]})");
  const auto schema = record::schema_of<AffinitySelector>(record::SchemaSettings::data_model());
  EXPECT_EQ(schema["oneOf"][1]["properties"]["value"].to_string(),
            R"({"properties":{"key":{"type":"string"},"value":{"type":"string"}},)"
            R"("required":["key","value"],"type":"object"})");
  // The key was not set, so it defaults to the fault domain, which has no content and is written
  // without a `value`.
  EXPECT_EQ(record::to_json(TopologySpread{.max_skew = 1}),
            R"({"key":{"kind":"fault_domain"},"max_skew":1,"scope":"required"})");
  EXPECT_EQ(record::to_json(TopologyKey(TopologyKey::Trait{"rack"})),
            R"({"kind":"trait","value":"rack"})");
  auto affinity = record::from_json<InstanceAffinity>(
      R"({"instance_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",)"
      R"("tenant_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2",)"
      R"("updated_at":"2026-01-02T03:04:05Z","updated_by":"t"})");
  ASSERT_TRUE(affinity) << affinity.error().message();
  EXPECT_TRUE(record::to_json(*affinity).contains(R"("rules":[],"spread":null)"));
}

}  // namespace
}  // namespace corvel::store
