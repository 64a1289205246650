/*
 * Pins the JSON contract of the live migration messages: which forms are read, the exact error
 * texts, what a debug print hides, and the shape of the schemas. Most reads go through a helper
 * that parses a text and gives back either its rewritten JSON or the error, so good and bad inputs
 * share one table. The final increment is instead taken apart member by member as a value.
 */
#include "corveld-store/services/live_migration.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {
namespace {

// On success the value is written out again, so members that the type ignored disappear from the
// result and the table can show it.
template <class T>
std::string read_back(std::string_view json) {
  auto read = record::from_json<T>(json);
  return read ? record::to_json(*read) : read.error().message();
}

TEST(LiveMigration, TaggedResultsReadOnlyTheirListedForms) {
  // Extra members are dropped: \"reason\" beside \"committed\" does not survive the round trip.
  // Columns count from 1 and mark where reading stopped. A missing field is noticed at the closing
  // brace, so the 29-character paused_after_go text reports column 29; an unknown variant is
  // reported at its closing quote, column 22 for \"Committed\".
  const std::pair<std::string, std::string> cases[] = {
      {read_back<MigrateSourceOutcome>(R"({"outcome":"committed","reason":"x"})"),
       R"({"outcome":"committed"})"},
      {read_back<MigrateSourceOutcome>(R"({"outcome":"paused_after_go"})"),
       "missing field `reason` at line 1 column 29"},
      {read_back<MigrateSourceOutcome>(R"({"outcome":"Committed"})"),
       "unknown variant `Committed`, expected one of `committed`, `aborted_resumed`, "
       "`paused_after_go` at line 1 column 22"},
      {read_back<MigrateSourceProbe>(R"({"source":"running","detail":"d"})"),
       R"({"source":"running"})"},
      {read_back<MigrateSourceProbe>(R"({"source":"unknown","detail":"no answer"})"),
       R"({"source":"unknown","detail":"no answer"})"},
      {read_back<MigrateSourceProbe>(R"({"source":"stopped"})"),
       "missing field `detail` at line 1 column 20"},
      {read_back<MigrateSourceProbe>(R"({"outcome":"committed"})"),
       "missing field `source` at line 1 column 23"},
      {read_back<MigrateSourceProbe>(R"({"source":"in_fli","detail":""})"),
       "unknown variant `in_fli`, expected one of `committed`, `running`, `in_flight`, "
       "`stopped`, `unknown` at line 1 column 18"},
      {read_back<MigrateTovrinSide>(R"("Source")"),
       "unknown variant `Source`, expected `source` or `target` at line 1 column 8"},
      {read_back<MigrateResumeResult>(R"({"started":false})"), R"({"started":false})"},
      {read_back<MigrateResumeResult>("true"),
       "invalid type: boolean `true`, expected struct MigrateResumeResult at line 1 column 4"},
      {read_back<MigrateSourceProbe::InFlight>("1"),
       "invalid type: integer `1`, expected struct variant MigrateSourceProbe::InFlight at line 1 "
       "column 1"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(LiveMigration, TheFinalIncrementNeedsEveryMemberAndHidesItsTicket) {
  const MigrateFinalIncrement increment{.dataset = "zones/z/data",
                                        .from_snap = "m1",
                                        .to_snap = "m2",
                                        .peer_endpoint = "wss://10.0.0.2:4801",
                                        .peer_spki_sha256_hex = std::string(64, 'a'),
                                        .ticket = "ticket-secret"};
  const auto json = record::to_json(increment);
  EXPECT_EQ(record::from_json<MigrateFinalIncrement>(json).take(), increment);
  EXPECT_NE(json.find("ticket-secret"), std::string::npos);
  // The debug form leaves the ticket out while the JSON must carry it, since the receiver needs
  // it. The copy below checks that hiding it does not lose it from the value itself.
  EXPECT_EQ(record::to_debug(increment).find("ticket-secret"), std::string::npos);
  const MigrateFinalIncrement copy = increment;
  EXPECT_EQ(copy.ticket, "ticket-secret");

  for (const char* member :
       {"dataset", "from_snap", "to_snap", "peer_endpoint", "peer_spki_sha256_hex", "ticket"}) {
    // A fresh value for each round, so exactly one member is missing at a time. The error has no
    // line and column because it is read from a value, not from text.
    auto value = record::to_value(increment);
    value.as_object()->take(member);
    auto read = record::from_value<MigrateFinalIncrement>(value);
    ASSERT_FALSE(read) << member;
    EXPECT_EQ(read.error().message(), fmt::format("missing field `{}`", member));
  }
  // Presence is what reading demands: empty strings pass in each member, and their order does not
  // matter.
  EXPECT_TRUE(record::from_json<MigrateFinalIncrement>(
      R"({"ticket":"","to_snap":"","from_snap":"","dataset":"","peer_endpoint":"",)"
      R"("peer_spki_sha256_hex":""})"));
}

TEST(LiveMigration, SchemasListOneEntryPerVariant) {
  const auto settings = record::SchemaSettings::data_model();
  // Reduces each oneOf entry to one text: its required list if it has one, otherwise its enum.
  // Object variants and plain string variants can then be compared in the same way. The schema
  // must have a oneOf array, as the pointer is used unchecked.
  const auto entries = [&](const record::Value& schema) {
    std::vector<std::string> out;
    for (const auto& entry : *schema["oneOf"].as_array()) {
      const auto required = record::member_of(entry, "required");
      out.push_back(required.is_null() ? record::to_json(record::member_of(entry, "enum"))
                                       : record::to_json(required));
    }
    return out;
  };
  // In variant order, the first two probes need just their tag and the last three also need a
  // detail.
  EXPECT_EQ(entries(record::schema_of<MigrateSourceProbe>(settings)),
            (std::vector<std::string>{R"(["source"])", R"(["source"])", R"(["detail","source"])",
                                      R"(["detail","source"])", R"(["detail","source"])"}));
  EXPECT_EQ(
      entries(record::schema_of<MigrateSourceOutcome>(settings)),
      (std::vector<std::string>{R"(["outcome"])", R"(["outcome"])", R"(["outcome","reason"])"}));
  const auto sides = record::schema_of<MigrateTovrinSide>(settings);
  EXPECT_EQ(entries(sides), (std::vector<std::string>{R"(["source"])", R"(["target"])"}));
  // The two sides are listed as separate entries, so there is no enum at the top of the schema.
  EXPECT_TRUE(record::member_of(sides, "enum").is_null());
}

}  // namespace
}  // namespace corvel::store
