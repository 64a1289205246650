// The sandbox records as they travel: what a sparse row reads as, what is always written and
// what is left out, the catch-alls, the tenant view, and the debug forms that hide secrets.
#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/sandbox/job_results.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {
namespace {

// Reads sandbox records from JSON literals, writes them back, and compares fragments of the text,
// so that the stored form stays readable to existing rows. Most row tests start from minimal_row
// and splice in the members they care about. Refused input goes through the local expected_by,
// which cuts a reader's message down to what it expected. The other tests build a row or spec in
// memory and check the tenant view, the debug form and the exact encoding.
constexpr std::string_view ID = "00000000-0000-4000-8000-000000000001";

// The extra text lands right after the last member and before the closing brace, so anything
// passed must begin with a comma. Doubled braces are format escapes for single ones, and {0} puts
// the same ID in all four id members.
std::string minimal_row(std::string_view extra = "") {
  return fmt::format(
      R"({{"id":"{0}","tenant_id":"{0}","project_id":"{0}","name":"a","instance_id":"{0}",)"
      R"("spec":{{"template":{{"name":"base","tag":"default"}}}},"state":"creating",)"
      R"("generation":1,"created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z",)"
      R"("state_changed_at":"2026-01-01T00:00:00Z","last_activity_at":"2026-01-01T00:00:00Z"{1}}})",
      ID, extra);
}

template <class T>
std::string expected_by(std::string_view json) {
  auto read = record::from_json<T>(json);
  if (read) return "read";
  const auto message = read.error().message();
  const auto at = message.find(", expected ");
  const auto end = message.rfind(" at line ");
  // 11 is the length of ", expected ". If " at line " is absent, end is npos, the count is huge
  // and substr runs to the end of the message.
  return at == std::string::npos ? message : message.substr(at + 11, end - at - 11);
}

TEST(SandboxRecord, SparseRowReadsWithDefaultsAndWritesItsShape) {
  // The extra member is ignored, so a row holding members this reader does not know can still be
  // read.
  auto row = record::from_json<Sandbox>(minimal_row(R"(,"extra":1)"));
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_EQ(row->lifecycle, SandboxLifecycle{});
  EXPECT_EQ(row->spec.isolation, SandboxIsolation::Microvm);
  EXPECT_EQ(row->spec.process.user, (SandboxUser{1000, 1000}));
  EXPECT_TRUE(row->egress_domains.empty());
  EXPECT_FALSE(row->restore || row->created_by || row->cn_uuid);

  const auto written = record::to_json(*row);
  // Unset optional members are written as null and empty collections as empty. The fragments run
  // across several members, so they also pin member order; the last one ends with the brace that
  // closes the row.
  for (auto part : {
           R"("cn_uuid":null)",
           R"("lifecycle":{"ttl_secs":null,"idle_timeout_secs":null,"deadline_at":null,)"
           R"("on_deadline":"delete","auto_resume":false})",
           R"("spec":{"isolation":"microvm","template":{"name":"base","tag":"default",)"
           R"("build_id":null},"process":{"argv":[],"env":{},"cwd":"","user":{"uid":1000,)"
           R"("gid":1000},"user_name":null,"ready":null,"ready_timeout_ms":null},)"
           R"("egress_policy_id":null})",
           R"("preview":{"token":null,"ports":[]},"labels":{},"metadata":{},)"
           R"("parent_snapshot_id":null,"snapshots":[],"created_by":null})",
       })
    EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
  // These two are the exceptions: when unset or empty they are left out instead of written as
  // null.
  EXPECT_EQ(written.find("egress_domains"), std::string::npos);
  EXPECT_EQ(written.find("restore"), std::string::npos);

  // One domain is enough for the member to be written, and then the empty deny list is written
  // with it.
  row->egress_domains.allow = {"example.com"};
  EXPECT_NE(record::to_json(*row).find(R"("egress_domains":{"allow":["example.com"],"deny":[]})"),
            std::string::npos);

  // Cuts out the 15 characters of "generation":1, including its comma, which leaves valid JSON.
  // The position comes from a second call to minimal_row, which yields the same text.
  auto missing = record::from_json<Sandbox>(
      std::string(minimal_row()).replace(minimal_row().find(R"("generation":1,)"), 15, ""));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("missing field `generation`"), std::string::npos);
}

TEST(SandboxRecord, NamesANewerVersionWroteReadAsUnknown) {
  // TTL in capitals reads as Unknown although there is a Ttl reason, so names are matched exactly,
  // letter case included.
  auto row = record::from_json<Sandbox>(
      minimal_row(R"(,"reason":"TTL","created_by":{"user_id":"00000000-0000-4000-8000-)"
                  R"(000000000002","standing":"auditor"})"));
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_EQ(row->reason, SandboxStopReason::Unknown);
  EXPECT_EQ(row->created_by->standing, CreatorStanding::Unknown);
  EXPECT_EQ(row->created_by->api_key_id, std::nullopt);
  EXPECT_TRUE(row->carries_unknown());
  // An unrecognized name is not preserved: reading TTL and writing the row back stores "unknown".
  EXPECT_NE(record::to_json(*row).find(R"("reason":"unknown")"), std::string::npos);

  auto spec = record::from_json<SandboxSpec>(
      R"({"isolation":"firecracker","template":{"name":"b","tag":"t"}})");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->isolation, SandboxIsolation::Unknown);
  EXPECT_NE(record::to_json(*spec).find(R"("isolation":"unknown")"), std::string::npos);
  // The selector accepts the literal word "unknown" but has no catch-all, so a name it does not
  // know is an error here, while the same name in a spec reads as Unknown.
  EXPECT_FALSE(record::from_json<SandboxIsolationSelector>(R"("firecracker")"));
  auto selector = record::from_json<SandboxIsolationSelector>(R"("unknown")");
  ASSERT_TRUE(selector);
  EXPECT_TRUE(selects(*selector, SandboxIsolation::Unknown));
  EXPECT_FALSE(selects(*selector, SandboxIsolation::Microvm));
  // The parent kind has no catch-all either, so an unrecognized one is refused.
  EXPECT_FALSE(record::from_json<SandboxParentKind>(R"("clone")"));

  // Kind and state carry names that are not recognized, and origin is absent; all three read as
  // Unknown.
  auto snapshot = record::from_json<SandboxSnapshotRecord>(
      fmt::format(R"({{"id":"{}","name":"s","kind":"disk","state":"gone","size_bytes":null,)"
                  R"("created_at":"2026-01-01T00:00:00Z"}})",
                  ID));
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  EXPECT_EQ(snapshot->kind, SandboxSnapshotKind::Unknown);
  EXPECT_EQ(snapshot->state, SandboxSnapshotState::Unknown);
  EXPECT_EQ(snapshot->origin, SandboxSnapshotOrigin::Unknown);
  EXPECT_NE(record::to_json(*snapshot).find(R"("size_bytes":null)"), std::string::npos);
}

TEST(SandboxRecord, TenantViewShowsNamesNotValues) {
  Sandbox row{.name = "a"};
  row.spec.template_ = {.name = "base", .tag = "stable", .build_id = Uuid::random()};
  // B is set before A, yet the keys must come out as A, B, so the view does not depend on the
  // order of insertion.
  row.spec.process.env["B"] = "secret-2";
  row.spec.process.env["A"] = "secret-1";
  row.spec.process.user_name = "ops";
  auto view = row.tenant_view();
  EXPECT_EQ(view.process.env_keys, (std::vector<std::string>{"A", "B"}));
  // The view joins name and tag into one string and carries the build id separately.
  EXPECT_EQ(view.template_, "base:stable");
  EXPECT_EQ(view.template_build_id, row.spec.template_.build_id);
  auto json = record::to_json(view);
  // Both environment values contain "secret", so one search covers them; the user name is looked
  // for on its own.
  EXPECT_EQ(json.find("secret"), std::string::npos);
  EXPECT_EQ(json.find("ops"), std::string::npos);
  EXPECT_NE(json.find(R"("parent":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("ready_at":null)"), std::string::npos);

  // Setting the parent id alone, with no snapshot, makes the view report a parent of kind "fork".
  row.parent_id = Uuid::random();
  view = row.tenant_view();
  ASSERT_TRUE(view.parent);
  EXPECT_EQ(view.parent->sandbox_id, *row.parent_id);
  EXPECT_NE(record::to_json(view).find(R"("kind":"fork")"), std::string::npos);

  // The token contains "secret" as well, so the search below covers token and environment values
  // at once. The debug form still lists the environment's key names.
  row.preview.token = "tok-very-secret";
  const auto debug = record::to_debug(row);
  EXPECT_EQ(debug.find("secret"), std::string::npos) << debug;
  EXPECT_NE(debug.find("env_keys: [\"A\", \"B\"]"), std::string::npos) << debug;
  EXPECT_NE(debug.find("<redacted>"), std::string::npos) << debug;
}

TEST(SandboxRecord, SpecParts) {
  EXPECT_EQ(SandboxTemplateRef::parse("base"), (SandboxTemplateRef{"base", "default", {}}));
  EXPECT_EQ(SandboxTemplateRef::parse("base:v2").reference(), "base:v2");

  SandboxSpec spec{.template_ = SandboxTemplateRef::parse("base")};
  spec.process.env["B"] = "2";
  spec.process.env["A"] = "1";
  // Unset, this member is left out, as the sparse row's spec above shows; once set it is written
  // last.
  spec.default_cwd = "/w";
  EXPECT_EQ(spec.encoded(),
            R"({"isolation":"microvm","template":{"name":"base","tag":"default","build_id":null},)"
            R"("process":{"argv":[],"env":{"A":"1","B":"2"},"cwd":"","user":{"uid":1000,)"
            R"("gid":1000},"user_name":null,"ready":null,"ready_timeout_ms":null},)"
            R"("egress_policy_id":null,"default_cwd":"/w"})");

  // The variant's name is the outer key and its members sit in an object below it, hence "port"
  // twice.
  EXPECT_EQ(record::to_json(SandboxReadyCheck{SandboxReadyCheck::Port{8080}}),
            R"({"port":{"port":8080}})");
  auto command = record::from_json<SandboxReadyCheck>(R"({"command":{"argv":["true"]}})");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->get_if<SandboxReadyCheck::Command>()->argv, std::vector<std::string>{"true"});

  const std::pair<std::string, std::string> refused[] = {
      {expected_by<SandboxDisplaySpec>(R"({"width":1})"), "missing field `height`"},
      {expected_by<SandboxTemplateRef>(R"({"name":"b"})"), "missing field `tag`"},
      {expected_by<SandboxSpec>(R"("x")"), "struct SandboxSpec"},
      {expected_by<SandboxReadyCheck>(R"({"port":1})"), "struct variant SandboxReadyCheck::Port"},
      {expected_by<SandboxView>("1"), "struct SandboxView"},
      {expected_by<SandboxPreviewState>("1"), "struct SandboxPreviewState"},
      {expected_by<SandboxCreateResult>("1"), "struct SandboxCreateResult"},
      {expected_by<SandboxNetworkPolicy>("1"), "struct SandboxNetworkPolicy"},
  };
  // Searches for the text instead of comparing it, since a missing-field message comes back from
  // expected_by whole.
  for (const auto& [got, want] : refused) EXPECT_NE(got.find(want), std::string::npos) << got;
}

TEST(SandboxJobResults, DefaultsAndRequiredMembers) {
  // The runtime stamp defaults to empty, the pool may be absent, and an unknown member is ignored.
  // The next input lacks ready_millis and is refused for it.
  auto create = record::from_json<SandboxCreateResult>(
      R"({"zone_create_millis":1,"zone_boot_millis":2,"vmm_start_millis":3,)"
      R"("guest_to_agent_millis":4,"ready_millis":5,"extra":true})");
  ASSERT_TRUE(create);
  EXPECT_EQ(create->runtime_stamp, "");
  EXPECT_FALSE(create->pool);
  EXPECT_FALSE(record::from_json<SandboxCreateResult>(
      R"({"zone_create_millis":1,"zone_boot_millis":2,"vmm_start_millis":3,)"
      R"("guest_to_agent_millis":4})"));
  // An explicit null reads as no process id.
  auto destroy = record::from_json<SandboxDestroyResult>(R"({"wedged_vmm_pid":null})");
  ASSERT_TRUE(destroy);
  EXPECT_EQ(destroy->wedged_vmm_pid, std::nullopt);
  EXPECT_FALSE(
      record::from_json<SandboxTemplateExportResult>(R"({"size_bytes":1,"volume_bytes":2})"));
  EXPECT_FALSE(record::from_json<SandboxPortBlueprint>(
      fmt::format(R"({{"port_id":"{}","blueprint_postcard_base64":""}})", ID)));
}

}  // namespace
}  // namespace corvel::store
