/*
 * Checks the life of an infra zone record: which registrations are admitted and in which state
 * they start, how stored records and schemas fill in missing members, how names look on the
 * command line, and which state changes are legal. Values that this build does not recognise still
 * parse, as unknown, and it is the later validation that refuses them at registration.
 */
#include "corveld-store/infra/infra_zone.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {
namespace {

// The full refusal texts are pinned here, `conflict:` prefix included, so rewording a message
// means changing these too.
constexpr std::string_view KIND_REFUSED =
    "conflict: infra zone kind is not recognized by this corveld version; upgrade corveld before "
    "registering this kind";
constexpr std::string_view PROVENANCE_REFUSED =
    "conflict: infra zone provenance is not recognized by this corveld version; upgrade corveld "
    "before registering this provenance";

// Parse errors, refusals and the admitted state all come back as one string, so a table row needs
// a single expected value.
std::string admitted(std::string_view body) {
  auto request = record::from_json<RegisterInfraZone>(body);
  if (!request) return request.error().message();
  auto state = validated_initial_state(*request);
  return state ? std::string(record::wire_name(*state)) : state.error().message();
}

TEST(InfraZone, RegistrationStartsInProvisioningOrActiveOnly) {
  struct Case {
    std::string_view body, result;
  };
  // The order of the checks matters: kind, then provenance, then initial state. The `edge_cache`
  // row is wrong in all three and reports the kind; the `corveld` row is wrong in the last two and
  // reports the provenance. Without initial_state the zone starts as active. "paused" is reported
  // as unknown, because the name sent is lost once it is parsed.
  const Case cases[] = {
      {R"({"kind":"fdb","alias":"a","provenance":"genesis"})", "active"},
      {R"({"kind":"fdb","alias":"a","provenance":"control_plane","initial_state":"provisioning"})",
       "provisioning"},
      {R"({"kind":"fdb","alias":"a","provenance":"genesis","initial_state":"retiring"})",
       "conflict: initial_state must be provisioning or active, not retiring"},
      {R"({"kind":"fdb","alias":"a","provenance":"genesis","initial_state":"destroyed"})",
       "conflict: initial_state must be provisioning or active, not destroyed"},
      {R"({"kind":"fdb","alias":"a","provenance":"genesis","initial_state":"paused"})",
       "conflict: initial_state must be provisioning or active, not unknown"},
      {R"({"kind":"edge_cache","alias":"a","provenance":"later","initial_state":"destroyed"})",
       KIND_REFUSED},
      {R"({"kind":"Bad Kind!","alias":"a","provenance":"genesis"})", KIND_REFUSED},
      {R"({"kind":"corveld","alias":"a","provenance":"later","initial_state":"destroyed"})",
       PROVENANCE_REFUSED},
  };
  for (const auto& c : cases) EXPECT_EQ(admitted(c.body), c.result) << c.body;
}

TEST(InfraZone, StoredRecordDefaultsAndOwner) {
  auto zone = record::from_json<InfraZone>(
      R"({"id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19","kind":"nat_gateway","alias":"nat0",)"
      R"("provenance":"control_plane","created_at":"2026-01-01T00:00:00Z",)"
      R"("updated_at":"2026-01-01T00:00:00Z","owner":{"tenant_id":)"
      R"("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d11","project_id":)"
      R"("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d12","vpc_id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d13",)"
      R"("resource":{"kind":"nat_gateway","id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d14"}}})");
  ASSERT_TRUE(zone) << zone.error().message();
  // The stored text has no `state`, so this value is the default.
  EXPECT_EQ(zone->state, InfraZoneState::Active);
  EXPECT_EQ(zone->owner->resource.kind_tag(), "nat_gateway");

  EXPECT_EQ(record::from_json<InfraZoneState>(R"("paused")").take(), InfraZoneState::Unknown);
  // A state may also arrive as an object with one key and a null value, and reads the same as the
  // plain string.
  EXPECT_EQ(record::from_json<InfraZoneState>(R"({"retiring":null})").take(),
            InfraZoneState::Retiring);
  // An unrecognised state is written back as "unknown", so reading and rewriting a record does not
  // preserve the name it had.
  EXPECT_EQ(record::to_json(InfraZoneState::Unknown), R"("unknown")");
}

TEST(InfraZone, SchemaGivesOptionalMembersTheDefaultNull) {
  auto schema = record::schema_of<InfraZone>(record::SchemaSettings::data_model());
  for (auto key : {"host_cn_uuid", "control_ip", "nic_tag", "image_uuid", "image_stamp",
                   "provision_job_id", "teardown_job_id", "owner"}) {
    const auto& property = schema["properties"][key];
    ASSERT_TRUE(property.find("default")) << key;
    EXPECT_TRUE(property["default"].is_null()) << key;
  }
  // The state has a real default instead of null, which keeps it out of the required list below.
  EXPECT_EQ(schema["properties"]["state"]["default"], "active");
  EXPECT_EQ(schema["required"].to_string(),
            R"(["alias","created_at","id","kind","provenance","updated_at"])");
}

TEST(InfraZone, CommandLineNamesUseDashes) {
  EXPECT_EQ(record::cli_names<InfraZoneProvenance>(),
            (std::vector<std::string>{"genesis", "control-plane", "unknown"}));
  auto kinds = record::cli_names<FixedZoneKind>();
  ASSERT_EQ(kinds.size(), 12u);
  // The position is pinned as well as the spelling, so inserting a kind earlier in the list breaks
  // this check.
  EXPECT_EQ(kinds[8], "nat-gateway");
  EXPECT_EQ(record::cli_help(FixedZoneKind::Notifyd),
            "The transactional-notification service (notifyd), in its own zone");
  // The stored spelling with an underscore is not accepted as a command line name.
  EXPECT_FALSE(record::from_cli_name<InfraZoneProvenance>("control_plane"));
}

}  // namespace
}  // namespace corvel::store

namespace corvel::store {
namespace {

TEST(InfraZone, StatesMoveOnlyAlongTheLifecycle) {
  using enum InfraZoneState;
  // The order here is the order of the table's rows and columns, so the two must change together.
  // Row 1, "-01--", says that Active may only move on to Retiring: it cannot go straight to
  // Destroyed. Retiring may return to Active, while Destroyed and Unknown accept only themselves.
  const InfraZoneState all[] = {Provisioning, Active, Retiring, Destroyed, Unknown};
  // Rows: from; columns: to, in the order of `all`. 1: moves, 0: unchanged, -: refused.
  const char* const table[] = {"01-1-", "-01--", "-101-", "---0-", "----0"};
  // Two different times make it visible whether a call touched updated_at.
  const Time then = Time::from_unix(100);
  const Time now = Time::from_unix(200);
  for (size_t from = 0; from < 5; ++from) {
    for (size_t to = 0; to < 5; ++to) {
      InfraZone zone{.state = all[from], .updated_at = then};
      // move_zone_state changes the zone in place, so a copy is needed to prove that a refusal
      // left every compared field alone.
      const InfraZone before = zone;
      const auto moved = move_zone_state(zone, all[to], now);
      const char expected = table[from][to];
      SCOPED_TRACE(
          fmt::format("{} -> {}", record::wire_name(all[from]), record::wire_name(all[to])));
      if (expected == '-') {
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message(),
                  fmt::format("conflict: illegal infra zone state transition: {} -> {}",
                              record::wire_name(all[from]), record::wire_name(all[to])));
        EXPECT_EQ(zone, before);
      } else {
        ASSERT_TRUE(moved);
        EXPECT_EQ(zone.state, all[to]);
        // Asking for the state the zone is already in succeeds but keeps the old time, so
        // repeating a request does not look like a change.
        EXPECT_EQ(zone.updated_at, expected == '1' ? now : then);
      }
    }
  }
}

}  // namespace
}  // namespace corvel::store
