/*
 * Checks how a FoundationDB status document is reduced to a flat cluster status, and how that
 * status is written, read back and described by a schema. A fixture covers a full document, while
 * inline JSON covers wrong shapes and odd but accepted input. The reader is strict about the types
 * of members it uses and lenient about those it does not.
 */
#include "corveld-store/infra/fdb_status.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {
namespace {

// take() unwraps the read result here, so a fixture is expected to exist; the tests have no path
// for a file that cannot be read.
std::string fixture(std::string_view name) {
  return read_file(fmt::format("{}/{}", FIXTURES, name)).take();
}

TEST(FdbClusterStatus, TheCompleteDocumentSumsUp) {
  auto status = FdbClusterStatus::from_status_json(fixture("status_healthy.json"));
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(status->available && status->data_healthy && status->quorum_reachable);
  EXPECT_FALSE(status->data_moving || status->fault_domain_ha);
  EXPECT_EQ(status->redundancy_mode, "triple");
  // One of the three coordinators is down in this fixture, yet the status still reports a
  // reachable quorum.
  EXPECT_EQ(status->coordinators_total, 3u);
  EXPECT_EQ(status->coordinators_reachable, 2u);
  EXPECT_EQ(status->coordinator_addresses,
            (std::vector<std::string>{"10.1.0.11:4500", "10.1.0.12:4500", "10.1.0.13:4500"}));
  EXPECT_EQ(status->max_zone_failures_without_losing_availability, 1);
  EXPECT_EQ(status->min_replicas_remaining, 3u);
  EXPECT_EQ(status->recovery_state, "fully_recovered");
  EXPECT_EQ(status->machines, 3u);
  EXPECT_EQ(status->processes, 3u);
  EXPECT_EQ(status->client_count, 7u);
  EXPECT_EQ(status->excluded_servers, std::vector<std::string>{"10.1.0.14:4500"});

  ASSERT_EQ(status->process_details.size(), 3u);
  const auto& first = status->process_details[0];  // "a1b2c3" sorts first.
  EXPECT_EQ(first.address, "10.1.0.11:4500");
  EXPECT_EQ(first.roles, (std::vector<std::string>{"coordinator", "storage", "master"}));
  // A zone id that is not a UUID leaves the field empty instead of failing the whole document.
  EXPECT_EQ(status->process_details[1].locality_zone_id, std::nullopt);  // "not-a-zone"
  EXPECT_TRUE(status->process_details[1].excluded);
  EXPECT_EQ(status->process_details[2].locality_zone_id->to_string(),
            "c3b1f4b5-6d7e-4f80-91a2-b3c4d5e6f702");

  ASSERT_EQ(status->client_issues.size(), 1u);
  EXPECT_EQ(status->client_issues[0].name, "incorrect_cluster_file_contents");
  EXPECT_EQ(status->client_issues[0].addresses.size(), 2u);
}

TEST(FdbClusterStatus, WrittenValueReadsBackAsTheSameStatus) {
  auto status = FdbClusterStatus::from_status_json(fixture("status_healthy.json")).take();
  auto value = record::to_value(status);
  // These two optionals are left out of the written value when empty, unlike the seven keys of the
  // next test, which are written as null. Reading back must accept the gap and still give an equal
  // status.
  EXPECT_FALSE(value.find("fault_domain_ha"));
  EXPECT_FALSE(value["process_details"][1].find("locality_zone_id"));
  auto reread = record::from_value<FdbClusterStatus>(value);
  ASSERT_TRUE(reread) << reread.error().message();
  EXPECT_EQ(*reread, status);

  status.fault_domain_ha = FdbFaultDomainHaEvidence{FdbFaultDomainHaEvidence::Certified{}};
  EXPECT_EQ(record::to_value(status)["fault_domain_ha"]["state"], "certified");
}

TEST(FdbClusterStatus, EmptyDocumentGivesTheDefaultsAndNullsAreWritten) {
  auto status = FdbClusterStatus::from_status_json(" {} \n");
  ASSERT_TRUE(status) << status.error().message();
  // Surrounding whitespace is accepted, and each missing section falls back to the field's default
  // rather than to an error.
  EXPECT_EQ(*status, FdbClusterStatus{});

  auto value = record::to_value(*status);
  for (auto key : {"redundancy_mode", "connection_string", "data_state", "recovery_state",
                   "min_replicas_remaining", "max_zone_failures_without_losing_availability",
                   "max_zone_failures_without_losing_data"}) {
    // find() comes first so that a missing key is told apart from a key that is present with a
    // null value.
    ASSERT_TRUE(value.find(key)) << key;
    EXPECT_TRUE(value[key].is_null()) << key;
  }
  std::vector<std::string> keys;
  for (const auto& [key, _] : value.members()) keys.push_back(key);
  // The count covers the seven null keys above. A field added to the written form changes it, even
  // if that field is empty by default.
  EXPECT_EQ(keys.size(), 21u);
}

TEST(FdbClusterStatus, DocumentsOfTheWrongShape) {
  struct Case {
    std::string_view document;
    std::string_view refusal;  // Empty when the document reads.
  };
  // The rows come in contrasting pairs. A repeated `cluster` is refused, but a repeated key the
  // reader does not use passes. A null `healthy` is refused, while a null `name` passes.
  // `machines` must be an object, yet its entries may hold anything. 4294967296 is 2^32, one more
  // than 32 unsigned bits can hold, so it is an invalid value and not an invalid type.
  const Case cases[] = {
      {"", "EOF"},
      {"{} x", "trailing"},
      {R"({"cluster":null})", "struct RawCluster"},
      {R"({"cluster":{},"cluster":{}})", "duplicate field `cluster`"},
      {R"({"other":1,"other":2})", ""},
      {R"({"cluster":{"data":{"state":{"healthy":"true"}}}})", "invalid type"},
      {R"({"cluster":{"data":{"state":{"healthy":null}}}})", "invalid type"},
      {R"({"cluster":{"data":{"state":{"name":null}}}})", ""},
      {R"({"cluster":{"machines":[]}})", "invalid type"},
      {R"({"cluster":{"machines":{"a":1,"b":[null],"c":{"d":"e"}}}})", ""},
      {R"({"cluster":{"data":{"moving_data":{"in_flight_bytes":-1}}}})", "invalid value"},
      {R"({"cluster":{"clients":{"count":4294967296}}})", "invalid value"},
      {R"({"cluster":{"processes":{"p":{"locality":{"zoneid":7}}}}})", "invalid type"},
      {R"({"cluster":{"messages":[{"issues":[{"addresses":[1]}]}]}})", "invalid type"},
      {R"({"cluster":{"fault_tolerance":{"max_zone_failures_without_losing_data":1.5}}})",
       "invalid type"},
  };
  for (const auto& c : cases) {
    auto status = FdbClusterStatus::from_status_json(c.document);
    if (c.refusal.empty()) {
      // gtest evaluates the streamed text only when the expectation fails, so error() is not
      // called on a status that was read.
      EXPECT_TRUE(status) << c.document << ": " << status.error().message();
    } else {
      // An ASSERT is needed because the next line calls error(), which wants a failed result. It
      // also ends the test, so later rows do not run.
      ASSERT_FALSE(status) << c.document;
      EXPECT_NE(status.error().message().find(c.refusal), std::string::npos)
          << c.document << ": " << status.error().message();
    }
  }
}

TEST(FdbClusterStatus, ProjectionRules) {
  // One document packs in many odd inputs: absent and empty addresses, a repeated process key,
  // three spellings of one UUID, an exclusion without an address, and message names differing in
  // case.
  auto status = FdbClusterStatus::from_status_json(R"({
    "client": {"coordinators": {"coordinators": [{"reachable": true}, {"address": ""},
                                                 {"address": "10.0.0.1:4500"}]}},
    "cluster": {
      "fault_tolerance": {"max_zone_failures_without_losing_availability": -1},
      "data": {"moving_data": {"in_flight_bytes": 5}},
      "processes": {"p": {"address": "old"}, "p": {"address": "new",
                    "locality": {"zoneid": "{0F7D3E2A-9A43-4B8E-8A55-3B7F0A6C2D19}"},
                    "roles": [{"role": "storage"}, {}, {"role": ""}]},
                    "q": {"locality": {"zoneid": "urn:uuid:0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19"}},
                    "r": {"locality": {"zoneid": "0f7d3e2a9a434b8e8a553b7f0a6c2d19"}}},
      "configuration": {"excluded_servers": [{"locality": "zoneid:x"}, {"address": "10.0.0.2:4500"}]},
      "messages": [{"name": "client_issues", "issues": [{"name": "a"}]},
                   {"name": "Client_Issues", "issues": [{"name": "x"}]},
                   {"name": "client_issues", "issues": [{"description": "b"}, {"name": "c"}]}]
    }})");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(status->coordinators_total, 3u);
  // A coordinator without a `reachable` member counts as unreachable, so one of the three is
  // reachable.
  EXPECT_EQ(status->coordinators_reachable, 1u);
  EXPECT_EQ(status->coordinator_details[0].address, "");
  // Absent and empty addresses both stay out of this list, though their coordinators still count
  // in the total and keep a detail entry with an empty address.
  EXPECT_EQ(status->coordinator_addresses, std::vector<std::string>{"10.0.0.1:4500"});
  // The negative number is kept as given, so this field must stay signed.
  EXPECT_EQ(status->max_zone_failures_without_losing_availability, -1);
  EXPECT_TRUE(status->data_moving);
  // The document has four process entries, but `p` appears twice. The later one replaces the
  // earlier, which leaves p, q and r, and the address "new".
  EXPECT_EQ(status->processes, 3u);
  EXPECT_EQ(status->process_details[0].address, "new");
  // A role entry with no `role` member is dropped, while one with an empty string is kept. Three
  // entries therefore give two roles.
  EXPECT_EQ(status->process_details[0].roles, (std::vector<std::string>{"storage", ""}));
  // Braces with capitals, the urn:uuid: prefix and plain hex without dashes all parse to the same
  // UUID, printed in lower case with dashes.
  for (const auto& process : status->process_details) {
    EXPECT_EQ(process.locality_zone_id->to_string(), "0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19");
  }
  // An exclusion made by locality has no address to list, so it is skipped.
  EXPECT_EQ(status->excluded_servers, std::vector<std::string>{"10.0.0.2:4500"});
  // The name must match `client_issues` exactly, so the capitalised message adds nothing. The two
  // matching messages are joined in document order: 1 + 2 = 3 issues.
  ASSERT_EQ(status->client_issues.size(), 3u);
  EXPECT_EQ(status->client_issues[1].description, "b");
  EXPECT_EQ(status->client_issues[1].name, "");
  EXPECT_EQ(status->client_issues[2].name, "c");
}

TEST(FdbClusterStatus, SchemaRequiresTheEightAlwaysWrittenKeys) {
  auto schema = record::schema_of<FdbClusterStatus>(record::SchemaSettings::data_model());
  // Fields that have a default in the schema, such as client_count, are absent from this list.
  // Making one of them required would change what readers of the schema may leave out.
  EXPECT_EQ(schema["required"].to_string(),
            R"(["available","coordinators_reachable","coordinators_total","data_healthy",)"
            R"("data_moving","machines","processes","quorum_reachable"])");
  const auto& properties = schema["properties"];
  EXPECT_TRUE(properties["connection_string"].find("default"));
  EXPECT_TRUE(properties["connection_string"]["default"].is_null());
  EXPECT_EQ(properties["client_count"]["default"], record::Value::natural(0));
  EXPECT_EQ(properties["process_details"]["default"].to_string(), "[]");
  EXPECT_FALSE(properties["fault_domain_ha"].find("description"));
}

}  // namespace
}  // namespace corvel::store
