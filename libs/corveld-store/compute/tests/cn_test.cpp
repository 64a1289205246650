// Compute-node records: the view that leaves the control plane and what it strips, the resolved
// disk layout, and the bound on a failed image seed's reason.
#include "corveld-store/compute/cn.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/compute/cn_capacity.hpp"

namespace corvel::store {
namespace {

record::Value json(std::string_view text) {
  return record::from_json(text).value();
}

TEST(CnView, ShowsTheClaimCodeForReading) {
  // A six-character code gets a hyphen in the middle, ABC123 becoming ABC-123; codes of five or
  // seven characters pass unchanged, hyphenated or not. No code shows as null, which is distinct
  // from an empty one.
  const struct {
    std::optional<std::string_view> stored;
    std::string_view shown;
  } cases[] = {
      {std::nullopt, "null"},      {"ABC123", R"("ABC-123")"},  {"ABCDE", R"("ABCDE")"},
      {"ABCDEFG", R"("ABCDEFG")"}, {"ABC-123", R"("ABC-123")"}, {"", R"("")"},
  };
  for (const auto& c : cases) {
    Cn cn;
    if (c.stored) cn.claim_code = std::string(*c.stored);
    EXPECT_EQ(record::to_json(CnView::from(cn).claim_code), c.shown);
  }
}

TEST(CnView, ScrubsTheAgentsDocuments) {
  // root_shadow and rabbitmq go from the top level and from "Boot Parameters", but the copy under
  // "nested" stays. Names match by case, so Root_Shadow stays too, and a document that is not an
  // object passes through whole.
  const struct {
    std::string_view sysinfo, want;
  } sysinfos[] = {
      {"null", "null"},
      {"[1]", "[1]"},
      {R"("text")", R"("text")"},
      {R"({"root_shadow":"$6$x","rabbitmq":"guest","Root_Shadow":1,"Hostname":"cn1"})",
       R"({"Hostname":"cn1","Root_Shadow":1})"},
      {R"({"Boot Parameters":{"root_shadow":"x","rabbitmq":"y","console":"ttya"},)"
       R"("nested":{"root_shadow":"kept"}})",
       R"({"Boot Parameters":{"console":"ttya"},"nested":{"root_shadow":"kept"}})"},
      {R"({"Boot Parameters":"text"})", R"({"Boot Parameters":"text"})"},
  };
  for (const auto& c : sysinfos) {
    Cn cn{.sysinfo = json(c.sysinfo)};
    EXPECT_EQ(CnView::from(cn).sysinfo.to_string(), c.want) << c.sysinfo;
  }

  // Keys ending in _pw go, but only directly inside an object named internal_metadata: _pw itself
  // matches, while pw, DB_PW and a_pw_b do not. The search descends through arrays such as vms and
  // into an internal_metadata within another, yet an array stored under that name is left as it
  // is.
  const struct {
    std::string_view status, want;
  } statuses[] = {
      {R"({"vms":[{"internal_metadata":{"db_pw":"s","_pw":"s","DB_PW":"k","pw":"k",)"
       R"("a_pw_b":"k"},"customer_metadata":{"x_pw":"k"}}]})",
       R"({"vms":[{"customer_metadata":{"x_pw":"k"},"internal_metadata":{"DB_PW":"k",)"
       R"("a_pw_b":"k","pw":"k"}}]})"},
      {R"({"internal_metadata":{"internal_metadata":{"x_pw":1},"y_pw":2}})",
       R"({"internal_metadata":{"internal_metadata":{}}})"},
      {R"({"internal_metadata":"text"})", R"({"internal_metadata":"text"})"},
      {R"({"internal_metadata":[{"x_pw":1}]})", R"({"internal_metadata":[{"x_pw":1}]})"},
  };
  for (const auto& c : statuses) {
    Cn cn{.last_status = json(c.status)};
    EXPECT_EQ(CnView::from(cn).last_status->to_string(), c.want) << c.status;
  }
  // A status that was not stored stays unset.
  EXPECT_FALSE(CnView::from(Cn{}).last_status);
}

TEST(Cn, CredentialsStayOutOfTheViewAndTheDebugForm) {
  Cn cn{.hostname = "cn1",
        .poll_token = "POLLTOKEN",
        .pending_credential = "CREDENTIAL",
        .ticket_key_1 = TicketKey{0x5a},
        .root_shadow = "$6$SHADOW",
        .console_key = TicketKey{0x77}};
  const auto debug = record::to_debug(cn);
  // 90 and 119 are 0x5a and 0x77 in decimal, as raw key bytes might print. The whole debug text is
  // searched, so a new field whose default prints either number would trip this check. SHADOW in
  // upper case does not match the field name root_shadow.
  for (std::string_view secret : {"POLLTOKEN", "CREDENTIAL", "SHADOW", "90", "119"}) {
    EXPECT_FALSE(debug.contains(secret)) << secret << " in " << debug;
  }
  const auto view = record::to_json(CnView::from(cn));
  EXPECT_FALSE(view.contains("POLLTOKEN") || view.contains("CREDENTIAL") ||
               view.contains("SHADOW"));
  // The record's own JSON must keep the credentials to read back as an equal Cn, so stripping
  // belongs in CnView and the debug form, not in how Cn is serialized.
  EXPECT_EQ(record::from_json<Cn>(record::to_json(cn)).value(), cn);
}

TEST(CnView, SchemaListsItsPropertiesByName) {
  auto schema = record::schema_of<CnView>(record::SchemaSettings::data_model());
  // Names are joined in the order the schema iterates them, so a field added to CnView fails this
  // test until it is listed here.
  std::vector<std::string> names;
  for (const auto& [name, _] : *schema["properties"].as_object()) names.push_back(name);
  EXPECT_EQ(fmt::format("{}", fmt::join(names, " ")),
            "admin_ip approved_at bound_api_key_id claim_code claim_code_expires_at disk_layout "
            "hostname last_seen last_setup_error last_status registered_at role server_uuid "
            "setup_progress state sysinfo");
  EXPECT_EQ(schema["required"].to_string(),
            R"(["hostname","registered_at","role","server_uuid","state","sysinfo"])");
  EXPECT_EQ(schema["properties"]["sysinfo"].to_string(), "true");
  // The schema `true` accepts any value for sysinfo, but the key must still be present: this
  // document lacks no other required field and is refused.
  EXPECT_FALSE(record::from_json<CnView>(
      R"({"server_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2","hostname":"h","state":"pending",)"
      R"("role":"tenant","registered_at":"2026-01-02T03:04:05Z"})"));
}

TEST(ResolvedDiskLayout, NumbersFromTheRealizedLayoutTheRestFromTheChoice) {
  namespace layout = corveld_disk_layout::types;
  // Choice and outcome disagree, so the source of each field shows: layout, width and spares come
  // from the realized Single of width 1, exclude and cache from the choice.
  const layout::DiskLayoutChoice choice{
      .layout = layout::LayoutKind::Raidz2, .exclude = {"c0t1d0"}, .cache = false};
  const layout::ProposedLayout realized{.layout = layout::LayoutKind::Single, .width = 1};
  EXPECT_EQ(record::to_json(ResolvedDiskLayout::resolve(choice, realized)),
            R"({"layout":"single","width":1,"spares":0,"exclude":["c0t1d0"],"cache":false,)"
            R"("compress":null})");
  EXPECT_EQ(record::to_json(
                record::from_json<ResolvedDiskLayout>(R"({"layout":"mirror","width":2,"spares":1})")
                    .value()),
            R"({"layout":"mirror","width":2,"spares":1,"exclude":[],"cache":true,)"
            R"("compress":null})");
}

TEST(ImageSeedFailure, BoundedReasonIsBlankedAndCut) {
  const std::string three_bytes = "\xe2\x82\xac";  // €
  // Each control character becomes one space, including DEL and the two-byte U+0085, while U+00A0
  // is kept. The limit is 256 bytes and does not split a character: 254 letters plus the
  // three-byte euro sign make 257, so the whole sign goes and 254 bytes remain.
  const struct {
    std::string reason, want;
  } cases[] = {
      {"a\nb\tc", "a b c"},
      {"x\u0085y\x7fz\u00a0", "x y z\u00a0"},
      {std::string(300, 'a'), std::string(256, 'a')},
      {std::string(256, 'b'), std::string(256, 'b')},
      {std::string(254, 'c') + three_bytes, std::string(254, 'c')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageSeedFailure{.reason = c.reason}.bounded().reason, c.want);
  }
  EXPECT_EQ(record::to_json(ImageSeedFailure{}),
            R"({"image_id":"00000000-0000-0000-0000-000000000000","reason":"",)"
            R"("at":"1970-01-01T00:00:00Z"})");
}

TEST(CnCapacity, OnlyTheRequiredFieldsReadWithTheDefaults) {
  // These are the eleven required fields and no others, matching the count checked on the schema
  // below.
  auto capacity = record::from_json<CnCapacity>(
      R"({"server_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2","cpu_cores_physical":8,)"
      R"("cpu_threads_logical":16,"numa_nodes":[{"node_id":0,"cores":8,"ram_mb":1024}],)"
      R"("ram_total_mb":1024,"zpools":[],"nic_tags":["admin"],)"
      R"("underlay":{"ipv4":true,"ipv6":false},"devices":[],"platform_version":"20260101T000000Z",)"
      R"("reported_at":"2026-01-02T03:04:05Z"})");
  ASSERT_TRUE(capacity) << capacity.error().message();
  EXPECT_EQ(capacity->ram_available_mb, 0u);
  EXPECT_FALSE(capacity->tsc_offset_ns);
  // The float is widened to double before printing, so 0.1f shows the digits of its nearest
  // single-precision value.
  capacity->cpu_utilization_pct = 0.1f;
  EXPECT_TRUE(record::to_json(*capacity).contains(R"("cpu_utilization_pct":0.10000000149011612)"));
  auto schema = record::schema_of<CnCapacity>(record::SchemaSettings::data_model());
  EXPECT_EQ(schema["required"].as_array()->size(), 11u);
}

TEST(CnCapacity, NumbersInTheirPublishedForms) {
  const auto schema = record::schema_of<CnCapacity>(record::SchemaSettings::data_model());
  const auto& fraction = schema["properties"]["cpu_utilization_pct"];
  EXPECT_EQ(fraction["format"].to_string() + fraction["type"].to_string() +
                fraction["default"].to_string(),
            R"("float""number"0.0)");
  const auto& offset = schema["properties"]["tsc_offset_ns"];
  EXPECT_EQ(offset["format"].to_string() + offset["type"].to_string(),
            R"("int64"["integer","null"])");
  // The offset is signed, so a minimum of zero would rule out valid negative values.
  EXPECT_FALSE(offset.find("minimum"));
}

}  // namespace
}  // namespace corvel::store
