// The job kinds: their targets, their schema, the masks of their debug forms, and the payloads of
// the quota dance and the image build.
#include <map>
#include <variant>

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/control/job_kind.hpp"
#include "corveld-store/control/provisioning_job.hpp"

namespace corvel::store {
namespace {

const Uuid JOB_ID = *Uuid::parse("0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b");

// Each kind with every UUID member of its own, the instance's "1…1", the zone's "2…2" and so on:
// the target must be the member the kind's table names.
TEST(JobKind, TargetIsTheMemberItsKindNames) {
  // The values differ by member, so a target taken from the wrong one shows up at once. For
  // resize_disk, instance_id becomes the "1…1" value and disk_id the "6…6" one, and the target
  // must be the former.
  const std::map<std::string, std::string> uuids = {
      {"instance_id", "11111111-1111-4111-8111-111111111111"},
      {"zone_uuid", "22222222-2222-4222-8222-222222222222"},
      {"edge_instance_id", "33333333-3333-4333-8333-333333333333"},
      {"floating_ip_id", "44444444-4444-4444-8444-444444444444"},
      {"image_id", "55555555-5555-4555-8555-555555555555"},
  };
  // Used as a set: only the keys matter. They all receive the same "6…6" value, which is never an
  // expected target.
  const std::map<std::string, std::string> not_the_target = {
      {"edge_cluster_id", ""}, {"nic_id", ""},    {"migration_id", ""}, {"attempt", ""},
      {"volume", ""},          {"hosted_cn", ""}, {"disk_id", ""},      {"sandbox_id", ""},
      {"move_id", ""},         {"build_id", ""}};
  constexpr size_t kinds = std::variant_size_v<decltype(JobKind::choice)>;
  size_t nil = 0;
  // Called once for each index of the variant. A failed ASSERT leaves only the current call, so
  // the remaining kinds are still tested.
  auto each = [&]<size_t N>() {
    JobKind job;
    job.choice.emplace<N>();
    auto value = record::to_value(job);
    // Both calls replace a key the loop has just met, so no member is added during the walk.
    for (const auto& [key, member] : value.members()) {
      if (auto id = uuids.find(key); id != uuids.end()) value.set(key, id->second);
      if (not_the_target.contains(key)) value.set(key, "66666666-6666-4666-8666-666666666666");
    }
    // Kinds with a `spec` carry the zone's id inside it, where the loop over the outer members
    // does not reach. The object is copied, changed and put back whole.
    if (value.find("spec"))
      value.set("spec", [&] {
        auto spec = value["spec"];
        spec.set("zone_uuid", uuids.at("zone_uuid"));
        return spec;
      }());
    const auto read = record::from_value<JobKind>(value);
    ASSERT_TRUE(read) << read.error().message();
    const auto target = read->target_id().to_string();
    const auto tag = std::string(record::tag_of(*read));
    // These two kinds act on no single object of the table, so their target is the nil UUID.
    if (tag == "nocloud_build" || tag == "fdb_transport_cutover") {
      EXPECT_EQ(target, Uuid{}.to_string()) << tag;
      ++nil;
      return;
    }
    // The order decides for kinds with several ids. A fip_claim has both instance_id and
    // floating_ip_id, and the instance is expected; zone_uuid is the fallback, also for the id
    // inside `spec`.
    const char* member = value.find("instance_id")        ? "instance_id"
                         : value.find("edge_instance_id") ? "edge_instance_id"
                         : value.find("floating_ip_id")   ? "floating_ip_id"
                         : value.find("image_id")         ? "image_id"
                                                          : "zone_uuid";
    EXPECT_EQ(target, uuids.at(member)) << tag;
  };
  // The index is a template argument that cannot be deduced from a call, so operator() is named
  // outright; the comma fold runs the kinds in order.
  [&]<size_t... N>(std::index_sequence<N...>) {
    (each.template operator()<N>(), ...);
  }(std::make_index_sequence<kinds>());
  // A new kind changes this count and the one in the schema test, a reminder to extend the tables
  // above.
  EXPECT_EQ(kinds, 46u);
  // Shows that both kinds without a target were really met.
  EXPECT_EQ(nil, 2u);
}

TEST(JobKind, Schema) {
  const auto schema = record::schema_of<JobKind>(record::SchemaSettings::data_model());
  // The schema may hold the kind under its definitions or be the kind itself; either layout is
  // accepted.
  const auto& root =
      schema["definitions"].find("JobKind") ? schema["definitions"]["JobKind"] : schema;
  const auto& alternatives = root["oneOf"].elements();
  ASSERT_EQ(alternatives.size(), 46u);
  std::map<std::string, record::Value> by_tag;
  for (const auto& alternative : alternatives) {
    // Each alternative must allow exactly one tag, or the map below would not be keyed
    // unambiguously.
    const auto& tags = alternative["properties"]["kind"]["enum"].elements();
    ASSERT_EQ(tags.size(), 1u);
    by_tag[std::string(*tags[0].as_string())] = alternative;
  }
  // The first and the last alternative pin the order of the published list.
  EXPECT_EQ(alternatives[0]["properties"]["kind"]["enum"][0], "provision");
  EXPECT_EQ(alternatives[45]["properties"]["kind"]["enum"][0], "migrate_tovrin_status");
  // Required members are listed in byte order of their names, not in the order of declaration.
  EXPECT_EQ(by_tag["resize_disk"]["required"],
            (record::Array{"disk_id", "instance_id", "kind", "size_bytes"}));
  EXPECT_EQ(by_tag["fip_release"]["required"],
            (record::Array{"fip_addr", "floating_ip_id", "hosted_cn", "kind"}));
  // Being optional does not imply a default in the schema: the next test leaves out all four of
  // these members, yet just two of them publish one.
  const auto& claim = by_tag["fip_claim"]["properties"];
  EXPECT_TRUE(claim["external_gateway"].find("default"));
  EXPECT_TRUE(claim["external_gateway_mac"].find("default"));
  EXPECT_FALSE(claim["external_nic_tag"].find("default"));
  EXPECT_FALSE(claim["vlan_id"].find("default"));
}

TEST(JobKind, ReadsWithWhatMayBeLeftOut) {
  // Leaves out the gateway and VLAN members and adds an unknown one; the first must read as unset,
  // the second must be ignored.
  auto claim = record::from_json<JobKind>(
      R"({"kind":"fip_claim","floating_ip_id":"44444444-4444-4444-8444-444444444444",
          "nic_id":"66666666-6666-4666-8666-666666666666","instance_id":"11111111-1111-4111-8111-111111111111",
          "fip_addr":"203.0.113.7","generation":3,"extra":true})");
  ASSERT_TRUE(claim) << claim.error().message();
  EXPECT_FALSE(claim->get_if<JobKind::FipClaim>()->external_gateway);

  auto wrong = record::from_json<JobKind>(R"({"kind":"nocloud_build","build_id":7})");
  ASSERT_FALSE(wrong);
  // The tag alone is not enough for a kind that has required members.
  auto shape = record::from_json<JobKind>(R"({"kind":"migrate_quota_dance"})");
  EXPECT_FALSE(shape);
  auto unknown = record::from_json<JobKind>(R"({"kind":"reboot_everything"})");
  EXPECT_FALSE(unknown);
  // Read as the alternative itself, without the tag, so the message must name the variant it was
  // meant to be.
  auto not_object = record::from_value<JobKind::NocloudBuild>(record::Value(3));
  ASSERT_FALSE(not_object);
  EXPECT_NE(not_object.error().message().find("struct variant JobKind::NocloudBuild"),
            std::string::npos)
      << not_object.error().message();
}

TEST(JobKind, DebugFormsMaskCredentials) {
  // The third job holds the text twice, in its own ticket and in the nested increment, so one
  // search covers both places.
  const JobKind jobs[] = {
      JobKind::MigrateZfsSend{.ticket = "ticket-secret"},
      JobKind::MigrateVmmStream{.ticket = "ticket-secret"},
      JobKind::MigrateTovrinSource{
          .ticket = "ticket-secret",
          .final_increment = MigrateFinalIncrement{.ticket = "ticket-secret"}},
      JobKind::NocloudBuild{.upload_put_url =
                                "https://s3.example.com/put?X-Signature=ticket-secret"},
      JobKind::SandboxTemplateExport{.upload_put_url =
                                         "https://s3.example.com/put?X-Signature=ticket-secret"},
      JobKind::UpdateInfraZoneMetadata{.set_customer_metadata = {{"corvel:key", "ticket-secret"}}},
      JobKind::SeedInfraZoneCerts{.set_customer_metadata = {{"corvel:key", "ticket-secret"}}},
  };
  for (const auto& job : jobs) {
    EXPECT_EQ(record::to_debug(job).find("ticket-secret"), std::string::npos)
        << record::to_debug(job);
    // JSON must still carry the credential. This also proves that the sample holds it, so the
    // check on the debug form cannot pass on an empty member.
    EXPECT_NE(record::to_json(job).find("ticket-secret"), std::string::npos) << record::tag_of(job);
  }
}

TEST(JobKind, RedactedJobsKeepTheirShape) {
  struct Case {
    JobKind kind;
    const char* member;
    const char* expected;  // the member's redacted JSON
  };
  // An unset ticket stays null and is not masked, so a reader can still tell absent from hidden.
  // In metadata the masking goes by entry: "alias" keeps its value beside a masked password. The
  // last case is a plain id that must come through unchanged.
  const Case cases[] = {
      {JobKind::MigrateZfsSend{.ticket = "t"}, "ticket", R"("<redacted>")"},
      {JobKind::MigrateZfsSend{}, "ticket", "null"},
      {JobKind::MigrateVmmStream{.ticket = "t"}, "ticket", R"("<redacted>")"},
      {JobKind::MigrateTovrinSource{.ticket = "t"}, "ticket", R"("<redacted>")"},
      {JobKind::NocloudBuild{.upload_put_url = "u"}, "upload_put_url", R"("<redacted>")"},
      {JobKind::SandboxTemplateExport{.upload_put_url = "u"}, "upload_put_url", R"("<redacted>")"},
      {JobKind::UpdateInfraZoneMetadata{
           .set_customer_metadata = {{"corvel:admin_pw", "p"}, {"alias", "a"}}},
       "set_customer_metadata", R"({"alias":"a","corvel:admin_pw":"<redacted>"})"},
      {JobKind::SeedInfraZoneCerts{.set_customer_metadata = {{"corvel:tls_key", "k"}}},
       "set_customer_metadata", R"({"corvel:tls_key":"<redacted>"})"},
      {JobKind::Provision{.instance_id = JOB_ID}, "instance_id",
       "\"0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b\""},
  };
  for (const auto& [kind, member, expected] : cases) {
    auto job = NewJob{.kind = kind}.into_job({}, 0, {});
    // Three kinds of member in one result: a password that must be masked, a null that stays null
    // and a number that stays a number. The expected text lists them in byte order, so size moves
    // ahead of token.
    job.result = *record::from_json(R"({"password":"hunter2","token":null,"size":3})");
    const auto redacted = std::move(job).redacted();
    EXPECT_EQ(record::to_value(redacted.kind)[member].to_string(), expected)
        << record::tag_of(kind);
    EXPECT_EQ(redacted.result->to_string(), R"({"password":"<redacted>","size":3,"token":null})");
  }
  auto zone = NewJob{.kind = JobKind::ProvisionInfraZone{}}.into_job({}, 0, {});
  // The metadata here sits inside `spec`, one level deeper than in the cases above, and must be
  // reached as well.
  zone.kind.get_if<JobKind::ProvisionInfraZone>()->spec.customer_metadata["root_pw"] = "p";
  const auto redacted_zone = std::move(zone).redacted();
  EXPECT_EQ(redacted_zone.kind.get_if<JobKind::ProvisionInfraZone>()->spec.customer_metadata.at(
                "root_pw"),
            "<redacted>");
  // A job without a result must not gain one by redaction.
  EXPECT_FALSE(NewJob{.kind = JobKind::Stop{}}.into_job({}, 0, {}).redacted().result);
}

TEST(JobPayloads, QuotaDanceAndBuildResults) {
  // A quota of 0 must survive as a value; the reservation that is left out reads as unset.
  auto restore = *record::from_json<QuotaDanceOp>(R"({"kind":"restore","quota_bytes":0})");
  EXPECT_EQ(restore.get_if<QuotaDanceOp::Restore>()->quota_bytes, 0u);
  EXPECT_FALSE(restore.get_if<QuotaDanceOp::Restore>()->refreservation_bytes);
  // Null and a missing member read as the same thing.
  EXPECT_EQ(*record::from_json<QuotaDanceOp>(R"({"kind":"restore"})"),
            *record::from_json<QuotaDanceOp>(
                R"({"kind":"restore","quota_bytes":null,"refreservation_bytes":null})"));
  // This alternative takes no quota, so the surplus member is ignored and not refused.
  EXPECT_TRUE(record::from_json<QuotaDanceOp>(R"({"kind":"save_and_clear","quota_bytes":5})")
                  ->is<QuotaDanceOp::SaveAndClear>());
  // An unknown tag, no tag, a negative quota and a fractional one.
  for (const char* refused :
       {R"({"kind":"shuffle"})", R"({})", R"({"kind":"restore","quota_bytes":-1})",
        R"({"kind":"restore","quota_bytes":1.5})"})
    EXPECT_FALSE(record::from_json<QuotaDanceOp>(refused)) << refused;

  // What may be left out on reading is still written, as null.
  EXPECT_EQ(record::to_json(*record::from_json<QuotaDanceSaveResult>("{}")),
            R"({"quota_bytes":null,"refreservation_bytes":null})");

  // The manifest may be null but must be present: the same object without it is refused below.
  const auto build =
      R"({"sha256":"ab","size_bytes":0,"manifest":null,"name":"n","os":"linux","version":"1"})";
  auto read = record::from_json<NocloudBuildResult>(build);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->manifest.is_null());
  EXPECT_FALSE(record::from_json<NocloudBuildResult>(
      R"({"sha256":"ab","size_bytes":0,"name":"n","os":"linux","version":"1"})"));

  // The number 3 is not an object, so each reader fails at once and its message must name the
  // struct it was reading.
  for (const char* type : {"QuotaDanceSaveResult", "NocloudBuildResult", "ConsoleSecretRollout"}) {
    const auto message = std::string(type) == "QuotaDanceSaveResult"
                             ? record::from_json<QuotaDanceSaveResult>("3").error().message()
                         : std::string(type) == "NocloudBuildResult"
                             ? record::from_json<NocloudBuildResult>("3").error().message()
                             : record::from_json<ConsoleSecretRollout>("3").error().message();
    EXPECT_NE(message.find(fmt::format("struct {}", type)), std::string::npos) << message;
  }
  EXPECT_NE(record::from_json<QuotaDanceOp::Restore>("3").error().message().find(
                "struct variant QuotaDanceOp::Restore"),
            std::string::npos);

  const ConsoleSecretRollout rollout{
      .client_secret = Secret("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG"), .generation = 2};
  const auto debug = record::to_debug(rollout);
  // Looks for the first ten characters alone, so a form that printed just the beginning of the
  // secret would fail too.
  EXPECT_EQ(debug.find("abcdefghij"), std::string::npos);
  EXPECT_NE(debug.find("ConsoleSecretRollout"), std::string::npos);
  EXPECT_NE(debug.find("\"<redacted>\""), std::string::npos) << debug;
}

}  // namespace
}  // namespace corvel::store
