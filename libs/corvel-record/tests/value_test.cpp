/*
 * Tests record::Value and the operations that a declaration gives a type: conversion, lookup of
 * one member, equality, union access, enumeration names and the builder. Most cases use the shared
 * sample types. Wide and Role are declared here for two needs of their own: a record with more
 * than 64 members, and descriptions in different shapes.
 */
#include <gtest/gtest.h>

#include "corvel-record/builder.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/tests/samples.hpp"

namespace samples {

// Pastes the digits 0 to 9 onto prefix and applies each to every name, separated by commas. The
// result therefore fits both a list of declarators and a list of macro arguments.
#define TEN(each, prefix)                                                              \
  each(prefix##0), each(prefix##1), each(prefix##2), each(prefix##3), each(prefix##4), \
      each(prefix##5), each(prefix##6), each(prefix##7), each(prefix##8), each(prefix##9)
// Seven prefixes of ten names, a0 to g9.
#define SEVENTY(each) \
  TEN(each, a), TEN(each, b), TEN(each, c), TEN(each, d), TEN(each, e), TEN(each, f), TEN(each, g)
#define ZEROED(name) name = 0

struct Wide {
  uint8_t SEVENTY(ZEROED);
  CORVEL_DESCRIBED;
};
// FIELD is passed by name and applied to the same seventy names, which keeps the table in step
// with the struct.
CORVEL_RECORD(Wide, SEVENTY(FIELD));

enum class Role { Admin, Auditor, Agent };
CORVEL_DESCRIBED_ENUM(Role);
// The descriptions differ in shape: two paragraphs, none at all, and one without a closing period.
CORVEL_ENUM(Role, MEMBER(Admin, "admin").doc("Full control.\n\nIncluding \"who did what\"."),
            MEMBER(Auditor, "auditor"), MEMBER(Agent, "agent").doc("Reads the silo and"));

namespace {

using record::Array;
using record::Object;
using record::Value;

TEST(Value, IsBuiltFromAnythingAndReadSafely) {
  Value value = Object{{"port", Port{.number = 80}}, {"a/b", Array{-1, 0.5, State::Pending}}};
  EXPECT_EQ(value.to_string(), R"({"a/b":[-1,0.5,"pending"],"port":{"number":80,"open":true}})");
  EXPECT_EQ(value["port"]["number"].as_i64(), 80);
  EXPECT_EQ(value["a/b"][0].as_u64(), std::nullopt);
  EXPECT_EQ(Value(UINT64_MAX).as_i64(), std::nullopt);
  // A missing key, an index into null and a further key all yield null, so lookups can be chained
  // without checks.
  EXPECT_TRUE(value["nothing"][7]["here"].is_null());
  // In a JSON Pointer "~1" stands for a slash, so this finds the key "a/b". An index with a
  // leading zero is refused below.
  EXPECT_EQ(*value.pointer("/a~1b/1"), 0.5);
  EXPECT_EQ(value.pointer("/a~1b/01"), nullptr);
  // Integers compare by value whatever their C++ width, but an integer never equals a real number.
  EXPECT_EQ(Value(int8_t{1}), Value(uint64_t{1}));
  EXPECT_NE(Value(1), Value(1.0));

  // Replaces the value with a part of itself, so the part must survive while its old owner is
  // overwritten.
  value = value["port"];
  value.set("name", "http");
  EXPECT_EQ(value.as_object()->take("open"), Value(true));
  EXPECT_EQ(value.to_string(), R"({"name":"http","number":80})");
}

TEST(Value, OneMemberAgreesWithTheWhole) {
  std::vector<Route> routes{{.name = "a", .target = Target::Range{.low = 1, .high = 2}}};
  Layer layer{.port = {.number = 1}, .rest = {{"z", 5}}};
  Presence presence{.tags = {"a"}};

  // Covers a record reached through a list, one with a flattened record and map, and one with
  // omission rules. Keys that a row lacks must give null both ways; "target" is such a key even
  // for Route, because that member is flattened.
  for (record::AnyRef row : {record::AnyRef(routes)[0], record::AnyRef(layer), {presence}}) {
    for (const char* key : {"name", "kind", "high", "target", "number", "z", "tags", "default"}) {
      EXPECT_EQ(member_of(row, key), to_value(row)[key]) << key;
    }
  }
}

TEST(Described, EqualityLooksAtEveryLevel) {
  // The change below is made two levels down in the copy. Were the box shared between copies, tree
  // would change too and still compare equal.
  Tree tree{.next = Tree{.children = {Tree{}}}};
  Tree copy = tree;
  EXPECT_TRUE(copy == tree);
  (*copy.next)->children[0].next = Tree{};
  EXPECT_FALSE(copy == tree);

  // A default union holds its first alternative. The next two lines vary first a member, then the
  // alternative.
  EXPECT_TRUE(Target() == Target::Range{});
  EXPECT_FALSE(Target() == Target::Range{.low = 2});
  EXPECT_FALSE(Target() == Target::Any{});
}

TEST(Described, UnionsTellWhatTheyHold) {
  Status status = Status::Failed{"why"};
  EXPECT_FALSE(status.is<Status::Pending>());
  EXPECT_EQ(record::tag_of(status), "failed");

  // The pointer refers to the value inside status, so match sees the change.
  status.get_if<Status::Failed>()->reason += "?";
  auto reason = status.match([](const Status::Failed& failed) { return failed.reason; },
                             [](const auto&) { return std::string(); });
  EXPECT_EQ(reason, "why?");
}

TEST(Described, EnumerationNames) {
  EXPECT_EQ(fmt::format("{:>12}", State::InProgress), " in_progress");
  // The set name "waiting" is used as it stands, while in_progress has its underscore turned into
  // a hyphen.
  EXPECT_EQ(record::cli_names<State>(),
            (std::vector<std::string>{"waiting", "in-progress", "unknown"}));
  EXPECT_EQ(record::from_cli_name<State>("waiting"), State::Pending);
  EXPECT_EQ(record::from_wire_name<State>("waiting"), std::nullopt);
  EXPECT_EQ(record::members_of<Action>(), (std::vector{Action::Allow, Action::Deny}));

  // The help is the first paragraph of the description, without its closing period.
  EXPECT_EQ(record::cli_help(Role::Admin), "Full control");
  EXPECT_EQ(record::cli_help(Role::Auditor), "");
  EXPECT_EQ(record::cli_help(Role::Agent), "Reads the silo and");
}

TEST(Described, RecordsMayHaveMoreThan64Members) {
  Value value = Wide{.g9 = 7};
  EXPECT_EQ(record::from_value<Wide>(value)->g9, 7);
  // Removes the 69th member, which a set of 64 bits could not track.
  value.as_object()->take("g8");
  EXPECT_EQ(record::from_value<Wide>(value).error().message(), "missing field `g8`");
}

TEST(Builder, NamesTheFirstRequiredMemberThatIsUnset) {
  record::Builder<Login> builder;
  // The empty list counts as set. The optional token stays unset without complaint, so password is
  // the first gap.
  builder.set(&Login::user, "root").set(&Login::targets, {});
  EXPECT_EQ(builder.build().error().message(), "no value supplied for password");
  EXPECT_EQ(builder.set(&Login::password, Secret("x")).build()->user, "root");
  // A builder that starts from a whole record has nothing left to supply.
  EXPECT_TRUE(record::Builder<Login>(Login{}).build());
}

}  // namespace
}  // namespace samples
