// The VMs a node reports, the legacy VMs recorded from them, and migration records.
#include "corveld-store/compute/vm_report.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/compute/legacy_vm.hpp"
#include "corveld-store/compute/migration.hpp"

namespace corvel::store {
namespace {

// Two different ids, so that a list of them shows which report came from which entry and in what
// order.
constexpr std::string_view A = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
constexpr std::string_view B = "0b6f3c1a-52de-4c07-8a91-e3d4f5a60001";

// Joins the ids with single spaces, so that count and order can be checked in one comparison; no
// reports give an empty string.
std::string uuids(const std::vector<VmReport>& reports) {
  std::string text;
  for (const auto& report : reports) text += (text.empty() ? "" : " ") + report.uuid.to_string();
  return text;
}

// A state may be a bare name or a map with that name as its single key and null as its content.
// Names match by exact case, and an unlisted one such as `paused` reads as unknown instead of
// failing; a wrong shape is still an error.
TEST(VmState, ReadsNamesAndOneKeyMaps) {
  const struct {
    std::string_view json, want;
  } cases[] = {
      {R"("running")", "running"},
      {R"("RUNNING")", "unknown"},
      {R"("paused")", "unknown"},
      {R"({"stopped":null})", "stopped"},
      {R"({"stopped":1})", "invalid type: integer `1`, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"running":null,"stopped":null})", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {R"(["running"])", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    // Reading goes through a parsed value instead of the text, so the messages carry no line and
    // column.
    auto state = record::from_value<VmState>(record::from_json(c.json).value());
    EXPECT_EQ(state ? std::string(wire_name(*state)) : state.error().message(), c.want) << c.json;
  }
}

TEST(VmReports, ParseKeepsWhatReadsInKeyOrder) {
  // A status without a usable `vms` object gives an empty list, not an error.
  for (std::string_view status :
       {"null", "[]", R"("x")", "{}", R"({"vms":null})", R"({"vms":[]})", R"({"vms":{}})"}) {
    EXPECT_TRUE(parse_vm_reports(record::from_json(status).value()).empty()) << status;
  }
  // Three of the ten entries survive: `a`, which gives its uuid by position, `m8`, whose null
  // state reads as none, and `z`, whose extra `autoboot` is ignored. Among the others, `m2` and
  // `m7` have no uuid, `m3` has a number where metadata needs text, `m5` holds 2^32, one more than
  // 32 bits can carry, and `m6` writes an integer as 1e3.
  const auto status = record::from_json(fmt::format(
      R"({{"vms":{{"z":{{"uuid":"{0}","state":"Running","autoboot":true}},"a":["{1}"],)"
      R"("m1":null,"m2":{{"alias":"no uuid"}},"m3":{{"uuid":"{0}","internal_metadata":{{"k":1}}}},)"
      R"("m4":{{"uuid":"{0}","nics":[{{"ip":"10.0.0.1/24"}}]}},"m5":{{"uuid":"{0}","cpu_cap":4294967296}},)"
      R"("m6":{{"uuid":"{0}","max_physical_memory":1e3}},"m7":[],"m8":{{"uuid":"{1}","state":null}}}}}})",
      A, B));
  const auto reports = parse_vm_reports(status.value());
  // `z` is written first but comes last, because reports follow key order: `a`, `m8`, `z`.
  EXPECT_EQ(uuids(reports), fmt::format("{} {} {}", B, B, A));
  EXPECT_EQ(reports[2].state, VmState::Unknown);
  EXPECT_FALSE(reports[1].state);
  EXPECT_EQ(
      record::schema_of<VmReport>(record::SchemaSettings::data_model())["required"].to_string(),
      R"(["uuid"])");
}

TEST(VmReport, ManagedIdentityIsReadNotVerified) {
  const std::map<std::string, std::string> stamp = {{"corveld:instance_id", std::string(A)},
                                                    {"corveld:tenant_id", std::string(B)},
                                                    {"corveld:project_id", std::string(A)},
                                                    {"corveld:identity_hmac", "abc"}};
  // Applies one change to a fresh copy of the full stamp, so no case sees the change of another.
  auto with = [&](auto change) {
    VmReport report{.internal_metadata = stamp};
    change(report.internal_metadata);
    return report.extract_managed_identity();
  };
  auto identity = with([](auto&) {});
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->tenant_id.to_string(), B);
  EXPECT_EQ(identity->identity_hmac, "abc");
  // A uuid in braces and upper case is still well formed; an empty hmac, a missing key or a
  // project that is not a uuid leaves no identity at all.
  EXPECT_TRUE(
      with([](auto& m) { m["corveld:instance_id"] = "{7D444840-9DC0-11D1-B245-5FFDCE74FAD2}"; }));
  EXPECT_FALSE(with([](auto& m) { m["corveld:identity_hmac"] = ""; }));
  EXPECT_FALSE(with([](auto& m) { m.erase("corveld:tenant_id"); }));
  EXPECT_FALSE(with([](auto& m) { m["corveld:project_id"] = "project"; }));
  EXPECT_FALSE(VmReport{}.extract_managed_identity());
}

TEST(AdoptableState, FormsAndSchema) {
  EXPECT_EQ(record::to_json(AdoptableState(AdoptableState::No{"owned elsewhere"})),
            R"({"no":{"reason":"owned elsewhere"}})");
  EXPECT_EQ(record::to_json(AdoptableState(AdoptableState::Yes{})), R"("yes")");
  // The bare name is refused because `no` must carry its reason.
  EXPECT_FALSE(record::from_json<AdoptableState>(R"("no")"));
  const auto schema = record::schema_of<AdoptableState>(record::SchemaSettings::data_model());
  const auto& one_of = *schema["oneOf"].as_array();
  // Stops the test here on a wrong count, since the lines below index the array. `yes` comes first
  // although Unevaluated is declared before it.
  ASSERT_EQ(one_of.size(), 3u);
  EXPECT_EQ(one_of[0].to_string(), R"({"enum":["yes"],"type":"string"})");
  EXPECT_EQ(one_of[1]["enum"].to_string(), R"(["unevaluated"])");
  EXPECT_TRUE(one_of[2]["properties"].find("no"));
}

TEST(LegacyVm, ReadsFromItsKeysAlone) {
  auto vm = record::from_json<LegacyVm>(fmt::format(
      R"({{"vesprix_uuid":"{0}","host_cn_uuid":"{0}","first_seen_at":"2026-01-02T03:04:05Z",)"
      R"("last_seen_at":"2026-01-02T03:04:05Z","state":"paused"}})",
      A));
  ASSERT_TRUE(vm) << vm.error().message();
  EXPECT_EQ(vm->state, VmState::Unknown);
  const auto json = record::to_json(*vm);
  EXPECT_TRUE(json.contains(R"("nics":[],"adoptable":"unevaluated")")) << json;
  EXPECT_TRUE(json.contains(R"("legacy_owner_uuid":null)")) << json;
  // Absent `nics` read as an empty list, but an explicit null is refused.
  EXPECT_FALSE(record::from_json<LegacyVm>(fmt::format(
      R"({{"vesprix_uuid":"{0}","host_cn_uuid":"{0}","first_seen_at":"2026-01-02T03:04:05Z",)"
      R"("last_seen_at":"2026-01-02T03:04:05Z","nics":null}})",
      A)));
}

TEST(MigrationRecord, RequiredFieldsAndCatchAlls) {
  auto migration = record::from_json<MigrationRecord>(fmt::format(
      R"({{"id":"{0}","instance_id":"{0}","tenant_id":"{0}","project_id":"{0}","source_cn":"{0}",)"
      R"("phase":"warp","state":"running","action_requested":"pause",)"
      R"("created_at":"2026-01-02T03:04:05Z"}})",
      A));
  ASSERT_TRUE(migration) << migration.error().message();
  // `warp` is no known phase, so it reads as Unknown and the record is still accepted.
  EXPECT_EQ(migration->phase, MigrationPhase::Unknown);
  EXPECT_EQ(migration->state, MigrationState::Running);
  EXPECT_FALSE(is_terminal(migration->state));
  EXPECT_TRUE(is_terminal(MigrationState::Rollback));
  // The closing brace in the pattern pins these members, with their defaults, as the last ones
  // written.
  EXPECT_TRUE(record::to_json(*migration)
                  .contains(R"("reserved_nics":[],"source_filesystem_details":null,)"
                            R"("last_progress_seq":0,"disallow_retry":false,"automatic":false,)"
                            R"("cold":false})"));
  // The required names are listed alphabetically, not in the order of the fields.
  EXPECT_EQ(record::schema_of<MigrationRecord>(record::SchemaSettings::data_model())["required"]
                .to_string(),
            R"(["action_requested","created_at","id","instance_id","phase","project_id",)"
            R"("source_cn","state","tenant_id"])");
  EXPECT_FALSE(record::from_json<MigrationRecord>(R"({"last_progress_seq":"1"})"));
  EXPECT_TRUE(record::from_json<MigrationProgressEvent>(
      R"({"seq":1,"type":"progress","timestamp":"2026-01-02T03:04:05Z"})"));
}

}  // namespace
}  // namespace corvel::store
