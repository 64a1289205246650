/*
 * Drives service, bundle and agent group resources through RealHost against fake service tools and
 * a real file system. Service states are seeded with set_fake_state, the resource is planned or
 * applied, and fake_calls then shows which commands ran and in what order. The tests share one
 * host and one manual clock, so elapsed time is measured as a difference and each test seeds the
 * state it relies on.
 */
#include <fstream>

#include <gmock/gmock.h>

#include "corvel-base/clock.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/resources/standard_groups.hpp"
#include "support/standin.hpp"

namespace host_resources::resources {
namespace {

using corvel::testing::fake_calls;
using corvel::testing::set_fake_state;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

corvel::ManualClock CLOCK;
// Defined after CLOCK because it takes the clock when built, and objects in one source file are
// initialized in the order they are defined.
const auto HOST = std::make_shared<RealHost>(corvel::open_host().value(), CLOCK);

void write(const Path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Replaces the whole service table with the one service site/web. The script is a JSON list of
// states that successive looks report, as a service in transition would.
void service(std::string_view state, std::string_view script = "[]") {
  set_fake_state("services", fmt::format(R"({{"svc:/site/web:default": {{"state": "{}",
      "script": {}, "manifest": "/opt/custom/smf/web-web.xml"}}}})",
                                         state, script));
}

TEST(Smf, WaitsOutATransitionAndKnowsWhichStatesAreEnabled) {
  service("online", R"(["online*", "online"])");
  const auto before = CLOCK.monotonic();
  EXPECT_TRUE(HOST->is_enabled("site/web").value());
  // The star marks a service still moving. The first look finds `online*`, the host waits two
  // seconds of manual time, and the next look finds it settled.
  EXPECT_EQ(CLOCK.monotonic() - before, std::chrono::seconds(2));

  // Still moving at the deadline (a minute passes at each look here): the last state decides.
  struct Hasty : corvel::Clock {
    corvel::Duration elapsed{};
    corvel::Time now() const override { return {}; }
    corvel::Duration monotonic() const override { return elapsed; }
    // A minute passes per sleep, so the deadline is reached after a few looks.
    void sleep(corvel::Duration) override { elapsed += std::chrono::minutes(1); }
  } hasty;
  const RealHost hurried(corvel::open_host().value(), hasty);
  service("online", R"(["online*", "online*", "online*", "online*", "offline"])");
  EXPECT_TRUE(hurried.is_enabled("site/web").value());
  // Three sleeps make four looks, all `online*`. The scripted `offline` comes fifth and is not
  // reached, so the moving state counts as enabled.
  EXPECT_EQ(hasty.monotonic(), std::chrono::minutes(3));

  for (const auto* state : {"maintenance", "offline", "disabled"}) {
    service(state);
    EXPECT_FALSE(HOST->is_enabled("site/web").value()) << state;
  }
  // A degraded service counts as enabled, and an unknown one below as not enabled rather than as
  // an error.
  service("degraded");
  EXPECT_TRUE(HOST->is_enabled("site/web").value());
  EXPECT_FALSE(HOST->is_enabled("site/none").value());
}

TEST(Smf, ChecksTheManifestThenImportsEnablesAndTearsDownInOrder) {
  set_fake_state("services", "{}");
  write("/opt/corvel/web/smf/web.xml", "<service name='site/other'/>");
  const SmfResource web(HOST, "web", "/opt/corvel/web/smf", {"file:/etc/web.conf"});
  EXPECT_EQ(web.plan(false, true, {}).error().joined(),
            "manifest /opt/corvel/web/smf/web.xml does not declare <service name='site/web'>");
  // The name is checked before the copy is made, so a wrong manifest leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(web.manifest_copy()));

  write("/opt/corvel/web/smf/web.xml",
        "<service name=\"site/web\"><create_default_instance enabled='false'/></service>");
  // The manifest creates the instance disabled, so an enable is due. The clear goes first, and -s
  // makes svcadm wait for the service to come up.
  EXPECT_EQ(web.plan(false, true, {}).value()[0].changes.at(0).field, "enabled");
  EXPECT_THAT(fake_calls("svcadm"),
              ElementsAre(R"(["clear", "site/web"])", R"(["enable", "-s", "site/web"])"));

  // A trigger with real changes restarts it, once; one with only noops does not. (Importing a
  // manifest sets the fake's state as the manifest says.)
  write("/opt/corvel/web/smf/web.xml",
        "<service name='site/web'><create_default_instance enabled='true'/></service>");
  auto quiet = ChangeSet::for_resource("file", "/etc/web.conf", false);
  quiet.push(change::Change::noop("content", "up to date"));
  auto changed = ChangeSet::for_resource("file", "/etc/web.conf", false);
  changed.push(change::Change::create("exists", "/etc/web.conf"));
  EXPECT_EQ(web.plan(false, false, std::vector{quiet}).value()[0].changes.size(), 1);
  // Two of the three triggers carry a real change, yet they name the same resource and it appears
  // once in the reason.
  const auto restarted = web.plan(false, true, std::vector{quiet, changed, changed}).value();
  EXPECT_EQ(restarted[0].changes.at(1).after, "triggered by file:/etc/web.conf");
  EXPECT_EQ(fake_calls("svcadm").back(), R"(["restart", "site/web"])");

  const auto torn = web.plan(true, true, {}).value();
  EXPECT_EQ(torn[0].changes.at(0).kind, change::ChangeKind::Delete);
  EXPECT_EQ(fake_calls("svcadm").back(), R"(["disable", "-s", "site/web"])");
  EXPECT_EQ(fake_calls("svccfg").back(), R"(["delete", "site/web"])");
  EXPECT_FALSE(std::filesystem::exists(web.manifest_copy()));

  write(web.manifest_copy(), "left over");
  // The service is already gone and reported as absent, but the teardown still removes a leftover
  // manifest copy.
  EXPECT_EQ(web.plan(true, true, {}).value()[0].changes.at(0).field, "absent");
  EXPECT_FALSE(std::filesystem::exists(web.manifest_copy()));
}

TEST(Bundle, InstallsFromAFileUrlAndRemovesWhatIsThere) {
  write("/var/tmp/src/agent/etc/version", "  1.2.3\n");
  write("/var/tmp/src/agent/bin/agent", "#!/bin/sh\n");
  // With -C the archive starts at agent/ and not at /var/tmp/src.
  ASSERT_EQ(std::system("tar -C /var/tmp/src -czf /var/tmp/agent.tar.gz agent"), 0);
  corvel::channel::AgentEntry entry{
      .stamp = "1.2.3",
      .url = corvel::http::Url::parse("file:///var/tmp/agent.tar.gz").value(),
      .sha256 = "not checked for a local file"};

  const BundleResource agent("agent", entry, HOST);
  EXPECT_EQ(agent.plan(false, true, {}).value()[0].changes.at(0).kind, change::ChangeKind::Create);
  // The version file holds blanks and a newline around 1.2.3. They are trimmed, so it equals the
  // entry's stamp and the next plan is a noop.
  EXPECT_EQ(installed_version("agent"), "1.2.3");
  EXPECT_EQ(agent.plan(false, false, {}).value()[0].changes.at(0).kind, change::ChangeKind::Noop);

  write("/opt/corvel/agent/etc/version", " \n");
  const auto update = agent.plan(false, false, {}).value()[0].changes.at(0);
  // A blank version file still means something is installed: the plan is an update from an empty
  // version, not a creation.
  EXPECT_EQ(update.kind, change::ChangeKind::Update);
  EXPECT_EQ(update.before, "");

  write("/var/svc/method/agent", "#!/bin/sh\n");
  // Teardown needs no channel entry, while installing without one is an error, as the plan with
  // false further down shows.
  const BundleResource gone("agent", std::nullopt, HOST);
  EXPECT_EQ(gone.plan(true, true, {}).value()[0].changes.at(0).field, "bundle");
  EXPECT_FALSE(std::filesystem::exists("/opt/corvel/agent"));
  EXPECT_FALSE(std::filesystem::exists("/var/svc/method/agent"));
  EXPECT_EQ(gone.plan(true, true, {}).value()[0].changes.at(0).field, "absent");
  EXPECT_EQ(gone.plan(false, false, {}).error().joined(), "bundle `agent` has no channel entry");
  // As a folder name `..` would lead to the parent folder, so it is refused even though this is a
  // teardown.
  EXPECT_THAT(BundleResource("..", entry, HOST).plan(true, true, {}).error().joined(),
              HasSubstr("cannot name a folder"));

  // After two slashes `elsewhere` is a host name, not a folder. The earlier URL has three slashes
  // and thus an empty host.
  entry.url = corvel::http::Url::parse("file://elsewhere/agent.tar.gz").value();
  EXPECT_EQ(HOST->install("agent", entry).error().joined(),
            "bad local agent URL file://elsewhere/agent.tar.gz");
}

TEST(AgentGroup, WithoutTriggersManagesNoService) {
  const auto group = group::agent_group(HOST, "agent", std::nullopt, std::nullopt);
  ASSERT_EQ(group.members.size(), 1);
  EXPECT_EQ(group.members[0]->id(), "agent");
  // An empty trigger list still asks for a service, one that no other resource restarts; only
  // nullopt leaves the service out.
  const auto with = group::agent_group(HOST, "agent", std::nullopt, std::vector<std::string>{});
  EXPECT_EQ(with.members.size(), 2);
}

}  // namespace
}  // namespace host_resources::resources
