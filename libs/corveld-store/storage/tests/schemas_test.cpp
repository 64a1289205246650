// The schema forms that are fixed beyond what the generic test of every record checks.
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/storage/dorvablock_move.hpp"
#include "corveld-store/storage/dorvad_view.hpp"
#include "corveld-store/storage/dorvafs_plan.hpp"

namespace corvel::store {
namespace {

template <class T>
record::Value schema() {
  return record::schema_of<T>(record::SchemaSettings::data_model());
}

// Every item must be a string, since the result of `as_string` is dereferenced unchecked. The
// order of the array is kept, so comparisons with the result are sensitive to order.
std::vector<std::string> strings(const record::Value& array) {
  std::vector<std::string> out;
  for (const auto& item : array.elements()) out.emplace_back(*item.as_string());
  return out;
}

TEST(Schemas, ScaleDownUpdateIsOneStringEnumThenOneObjectPerPayload) {
  const auto update = schema<DorvadScaleDownUpdate>();
  const auto& choices = update["oneOf"].elements();
  // One enum for the five values without payload and five objects make 6. This is an assertion
  // that stops the test, because the lines below index up to 5.
  ASSERT_EQ(choices.size(), 6u);
  EXPECT_EQ(strings(choices[0]["enum"]),
            (std::vector<std::string>{"replication_converged", "write_fenced",
                                      "irreversible_boundary_crossed", "reduced_cluster_healthy",
                                      "zone_destroyed"}));
  // An object form is recognised by its single required member, whose name is that of the update.
  EXPECT_EQ(strings(choices[1]["required"]), std::vector<std::string>{"capacity_accepted"});
  EXPECT_EQ(choices[5]["additionalProperties"], record::Value(false));
}

TEST(Schemas, RequiredMembersOfTheViewsAndPlans) {
  EXPECT_EQ(schema<DorvadReconfigurationView>()["required"].elements().size(), 12u);
  // The expected names are in alphabetical order, and the comparison is of whole vectors, so a
  // different order fails as well as a different set.
  EXPECT_EQ(strings(schema<DorvadScaleDownView>()["required"]),
            (std::vector<std::string>{"one_way", "retiring_node_id", "writes_fenced"}));
  EXPECT_EQ(schema<DorvadNodeStatus>()["required"].elements().size(), 10u);
  EXPECT_EQ(schema<DorvadNodeObservedHealth>()["enum"].elements().size(), 11u);

  const auto plan = schema<NewDorvafsDeployment>();
  EXPECT_EQ(strings(plan["required"]),
            (std::vector<std::string>{"control_network", "image_uuid", "masters", "name",
                                      "storage_network", "storage_nodes"}));
  EXPECT_EQ(plan["additionalProperties"], record::Value(false));
  // A member with a default may be left out of the input, which is why `region` is absent from the
  // required names above.
  EXPECT_EQ(plan["properties"]["region"]["default"], record::Value(uint64_t{0}));

  const auto step = schema<MoveStep>();
  const auto text = record::to_json(step);
  // The pattern has no spaces and puts `anyOf` directly after the brace, so it matches only
  // compact JSON in which that is the first member of `from`.
  EXPECT_NE(text.find(R"("from":{"anyOf")"), std::string::npos) << text;
}

}  // namespace
}  // namespace corvel::store

namespace corvel::store {
namespace {

// What a reader says it expected where a value of another kind stands.
TEST(ReaderTexts, NameTheRecordOrEnumeration) {
  // Every text here must fail to read, because `error()` is called without a check. In the last
  // two the update's name is known and only its payload is of the wrong kind, so the message has
  // to name the variant and not the whole enumeration.
  const std::pair<std::string, std::string> cases[] = {
      {record::from_json<DorvadNodePlacement>("7").error().message(), "struct DorvadNodePlacement"},
      {record::from_json<DorvadReconfigurationView>(R"("x")").error().message(),
       "struct DorvadReconfigurationView"},
      {record::from_json<DorvadScaleDownUpdate>(R"({"membership_removed":1})").error().message(),
       "struct variant DorvadScaleDownUpdate::MembershipRemoved"},
      {record::from_json<DorvadScaleDownUpdate>(R"({"zone_retirement_submitted":[]})")
           .error()
           .message(),
       "struct variant DorvadScaleDownUpdate::ZoneRetirementSubmitted"},
  };
  for (const auto& [message, expected] : cases) {
    // Only the part about the expected type is searched for; the kind found and the position are
    // left open.
    EXPECT_NE(message.find("expected " + expected), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace corvel::store
