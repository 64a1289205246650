/*
 * Tests the planning side of a fleet update from component names to the final report. The cases
 * follow a run: choosing the scope, giving each node a disposition, checking versions and mirrors,
 * then waiting for and verifying the result. Nodes come from one small builder, and times are
 * fixed or driven by a manual clock, so no test depends on real time.
 */
#include "corveladm/update/fleet_plan.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"

namespace corveladm::fleet_update {
namespace {

using ::testing::ElementsAre;
using D = Disposition;

const Time NOW = Time::parse("2026-03-01T12:00:00Z").value();

// `n` sets both the uuid and the address, so two calls with the same `n` describe one node at
// different moments: 1 gives a uuid ending in 000000000001 and the address 10.0.0.1. Passing no
// `seen_ago` leaves `last_seen` unset.
Node node(std::string hostname, int n, std::optional<std::string> stamp = std::nullopt,
          std::optional<Duration> seen_ago = 10s) {
  Node made{.hostname = std::move(hostname),
            .server_uuid = Uuid::parse(fmt::format("aaaaaaaa-0000-4000-8000-{:012}", n)).value(),
            .admin_ip = Ipv4Addr::parse(fmt::format("10.0.0.{}", n)).value(),
            .agent_stamp = std::move(stamp)};
  if (seen_ago) made.last_seen = NOW - *seen_ago;
  return made;
}

TEST(FleetScope, FromComponentNames) {
  // Flattens a scope to (cli, control plane, agents) for comparison. An empty result means the
  // names were accepted but select no fleet-wide run; a real error would make `value()` fail.
  const auto scope = [](std::vector<std::string> names) {
    const auto made = Scope::from_components(names).value();
    return made ? std::optional(std::tuple(made->cli, made->control_plane, made->agents))
                : std::nullopt;
  };
  // No names selects everything, while corveladm alone selects no fleet run. Matching is
  // case-sensitive, so "Agents" does not select the agents.
  EXPECT_EQ(scope({}), std::tuple(true, true, true));
  EXPECT_EQ(scope({"corveladm"}), std::nullopt);
  EXPECT_EQ(scope({"Agents"}), std::nullopt);
  EXPECT_EQ(scope({"adminui"}), std::tuple(false, true, false));
  EXPECT_EQ(scope({"corveladm", "agents"}), std::tuple(true, false, true));
  EXPECT_EQ(Scope::from_components({"agents", "fdb", "portal"}).error().message(),
            "fdb, portal update host-locally; run them separately from corveladm, corveld and "
            "agents");
}

TEST(FleetPlan, DispositionsHoldWinsAndCnSkipsTheFreshnessTest) {
  const std::vector nodes = {node("cn1", 1, "a1"), node("cn2", 2, "a0", 1h), node("cn3", 3),
                             node("cn4", 4, "a0")};
  // cn1 already has the target stamp, cn2 was last seen an hour ago, and cn3 reports no stamp,
  // which counts as out of date. cn4 would need the update too, but the hold wins.
  EXPECT_THAT(dispositions(nodes, {}, {"cn4"}, "a1", NOW).value(),
              ElementsAre(D::Current, D::Unreachable, D::Update, D::Held));
  // Naming cn2 gets it updated although it was seen an hour ago. cn4 is both named and held, and
  // stays held.
  EXPECT_THAT(dispositions(nodes, {"cn2", "cn4"}, {"cn4"}, std::nullopt, NOW).value(),
              ElementsAre(D::NotSelected, D::Update, D::NotSelected, D::Held));
  EXPECT_EQ(dispositions(nodes, {}, {"cn9"}, "a1", NOW).error().message(),
            "--hold cn9: no approved node by that name or uuid");
}

TEST(FleetPlan, DeclaredVersionsAndNodeAgents) {
  channel::ChannelManifest made{.revision = "r2"};
  made.images["corvel-platform"].fleet_api = channel::FleetApiCompat{};
  made.agents["corvelagent"] = {.stamp = "a2",
                                .fleet_api = channel::FleetApiCompat{.speaks = {"1", "2"}}};
  auto* manifest = &made;
  // A default `FleetApiCompat` on the platform image reads as undeclared, not as an empty list of
  // served versions.
  EXPECT_EQ(serves(*manifest), std::nullopt);
  EXPECT_EQ(speaks(*manifest), (std::vector<std::string>{"1", "2"}));

  auto reporting = node("cn1", 1, "a1");
  reporting.fleet_api = std::vector<std::string>{};
  const std::vector nodes = {reporting, node("cn2", 2, "a2"), node("cn3", 3, "a9")};
  // cn1 reports an empty list itself, and it is kept as such. cn2 reports none, so its versions
  // come from the manifest filed under its stamp a2. Stamp a9 has no manifest, which leaves cn3
  // unknown.
  const auto agents =
      node_agents(nodes, {D::Update, D::Update, D::Held}, {{"a2", *manifest}}, true);
  EXPECT_EQ(agents[0].speaks, std::vector<std::string>{});
  EXPECT_EQ(agents[1].speaks, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(agents[2].speaks, std::nullopt);
  EXPECT_TRUE(agents[1].in_run);
  EXPECT_FALSE(agents[2].in_run);

  // A wanted revision decides alone, so the agent stamp "zz" is ignored here and a matching "a2"
  // does not help against "r3". The stamp counts when no revision is given.
  EXPECT_TRUE(mirror_at_target(*manifest, "r2", "zz"));
  EXPECT_FALSE(mirror_at_target(*manifest, "r3", "a2"));
  EXPECT_TRUE(mirror_at_target(*manifest, std::nullopt, "a2"));
  manifest->revision.reset();
  // A manifest without a revision cannot satisfy a wanted one, even though its agent matches.
  EXPECT_FALSE(mirror_at_target(*manifest, "r2", "a2"));
  manifest->agents.clear();
  EXPECT_TRUE(mirror_at_target(*manifest, std::nullopt, std::nullopt));
}

TEST(FleetPlan, RuntimeNeeds) {
  auto admitted = node("cn1", 1);
  admitted.sandbox_admission = true;
  auto current = node("cn2", 2);
  current.sandbox_runtime = "ok s2";
  current.sandbox_release = "s2";
  auto old = current;
  old.sandbox_release = "s1";
  const std::vector nodes = {admitted, current, old, node("cn4", 4), old};
  const std::vector dispositions = {D::Update, D::Current, D::Current, D::Update, D::Held};
  // cn1 admits sandboxes but has no runtime, and the third node has release s1 instead of s2, so
  // both need it. The third shows that a node whose agent is current can still need a runtime. cn4
  // has neither admission nor runtime, and the last node is held.
  EXPECT_THAT(runtime_needs(nodes, dispositions, true, "s2"),
              ElementsAre(true, false, true, false, false));
  // Without a target release, or with the flag off, no node needs a runtime.
  EXPECT_THAT(runtime_needs(nodes, dispositions, true, std::nullopt), ::testing::Each(false));
  EXPECT_THAT(runtime_needs(nodes, dispositions, false, "s2"), ::testing::Each(false));
}

TEST(FleetPlan, GateAndPreflight) {
  EXPECT_TRUE(enforce({}, false));
  const compat::CompatReport bad{.incompatible = {"cn1: x"}, .suggestion = "include cn1"};
  EXPECT_EQ(enforce(bad, false).error().message(),
            "the plan leaves a node unable to talk to the control plane; --force runs it anyway");
  EXPECT_TRUE(enforce(bad, true));

  FleetState fleet;
  const std::string url = "https://channel.example/stable/channel.json";
  // The fleet is still empty here. The two flags select the checks: this pair stops at the missing
  // boot service, the opposite pair below at the channel the cluster follows.
  EXPECT_THAT(preflight(fleet, url, std::nullopt, false, true).error().message(),
              ::testing::StartsWith("no active boot service with an address to update from, so "));
  EXPECT_EQ(preflight(fleet, url, std::nullopt, true, false).error().message(),
            "the cluster follows no channel, and nodes update from its in-cluster copy; set "
            "`channel.upstream_url` to " +
                url + " first");
  EXPECT_THAT(preflight(fleet, url, "https://other", true, false).error().message(),
              ::testing::StartsWith("the cluster follows https://other, and nodes"));

  for (const auto& [alias, ip] :
       {std::pair{"booter-b", "10.0.9.2"}, {"booter-a", ""}, {"booter-c", "10.0.9.3"}}) {
    admin::InfraZone zone;
    zone.alias = alias;
    if (*ip) zone.control_ip = Ipv4Addr::parse(ip).value();
    fleet.booter_zones.push_back(zone);
  }
  // booter-b comes first in the list and has an address, so its URL is returned; the list is not
  // sorted by alias.
  EXPECT_EQ(preflight(fleet, url, url, true, true).value(), "http://10.0.9.2/channel.json");
  // With both flags off the unset upstream is no error, and no mirror URL comes back.
  EXPECT_EQ(preflight(fleet, url, std::nullopt, false, false).value(), std::nullopt);
}

TEST(FleetPlan, VerifyRows) {
  const std::vector before = {node("cn1", 1, "a1"), node("cn2", 2, "a1"), node("cn3", 3, "a1"),
                              node("cn4", 4, "a1"), node("cn5", 5, "a1")};
  const std::vector dispositions = {D::Update, D::Update, D::Update, D::Update, D::Held};
  // cn4 was due for an update but is absent here, which is how a failed refresh is recognised.
  const std::vector refreshed = {before[0].server_uuid, before[1].server_uuid,
                                 before[2].server_uuid};
  const std::optional<std::string> target = "a2";
  // cn2 kept its old stamp, cn3 reached a2 but was last seen an hour ago, and cn6 was not in the
  // fleet before.
  const std::vector after = {node("cn1", 1, "a2"),     node("cn2", 2, "a1"),
                             node("cn3", 3, "a2", 1h), node("cn4", 4, "a1"),
                             node("cn5", 5, "a2"),     node("cn6", 6, std::nullopt, std::nullopt)};
  std::vector<std::string> failures{"earlier"};
  const auto rows =
      verify_rows({before, dispositions, target, true, refreshed}, after, NOW, failures);
  std::vector<std::string> results;
  for (const auto& row : rows) results.push_back(row.result);
  EXPECT_THAT(results, ElementsAre("updated", "not on target", "offline", "refresh failed", "held",
                                   "new node"));
  // New failures are appended after existing ones. cn4 gets a "refresh failed" row but no entry
  // here.
  EXPECT_THAT(failures, ElementsAre("earlier", "cn2: agent did not report the target",
                                    "cn3: agent reported the target, then went offline"));
  EXPECT_EQ(record::to_json(rows[5]),
            R"({"node":"cn6","agent":"-","online":"no","seen":"-","result":"new node"})");
  EXPECT_EQ(rows[0].seen, "10s ago");

  // With the flag off, even cn1, which moved from a1 to a2, is reported as outside the run.
  const auto outside = verify_rows({before, dispositions, target, false, {}}, after, NOW, failures);
  EXPECT_EQ(outside[0].result, "not in this run");
}

TEST(FleetPlan, TheVerifyWaitEndsAtTheTargetOrAfterItsPatience) {
  const auto cn1 = node("cn1", 1).server_uuid;
  // Runs one wait against a fleet whose node shows a2 from read number `reaches_at` on, and
  // returns the reads made, the time waited and the last stamp seen.
  const auto waited = [&](size_t reaches_at, const std::optional<std::string>& target) {
    ManualClock clock;
    size_t reads = 0;
    const auto read = [&]() -> Result<FleetState> {
      ++reads;
      return FleetState{.nodes = {node("cn1", 1, reads >= reaches_at ? "a2" : "a1")}};
    };
    const auto fleet = wait_for_target(read, {cn1}, target, clock).value();
    return std::tuple(reads, clock.monotonic(), *fleet.nodes[0].agent_stamp);
  };
  EXPECT_EQ(waited(1, "a2"), std::tuple(1, 0s, "a2"));
  // Reads happen at 0s, 5s and 10s, so the third one ends the wait at 10s.
  EXPECT_EQ(waited(3, "a2"), std::tuple(3, 10s, "a2"));
  // Running out of patience is not an error: after 180 / 5 + 1 = 37 reads the last fleet is
  // returned, still at a1. Without a target, one read is enough.
  EXPECT_EQ(waited(100, "a2"), std::tuple(37, 180s, "a1"));
  EXPECT_EQ(waited(100, std::nullopt), std::tuple(1, 0s, "a1"));

  ManualClock clock;
  // A node that vanished from the fleet counts as not there yet, so the wait lasts its full 180s.
  const auto gone = [] { return Result<FleetState>(FleetState{}); };
  EXPECT_EQ(wait_for_target(gone, {cn1}, "a2", clock).value().nodes.size(), 0);
  EXPECT_EQ(clock.monotonic(), 180s);
}

}  // namespace
}  // namespace corveladm::fleet_update
