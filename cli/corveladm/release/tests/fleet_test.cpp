/*
 * Checks what the fleet code concludes about nodes: how a status report is read, when a node is
 * online, which node a reference means and whether an update should reach it. Nodes are built in
 * memory and compared with one fixed time, so results do not depend on the clock. The last tests
 * cover the choice of the mirror address and the list of snapshots still to take.
 */
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveladm/release/fleet_nodes.hpp"

namespace corveladm::release {
namespace {

const Time NOW = Time::parse("2026-03-01T12:00:00Z").value();

// Sets last_seen relative to NOW: nullopt leaves it unset, and a negative duration puts it in the
// future. The nodes share one address, so a test about a missing address has to reset it.
Node node(std::string hostname, std::string uuid, std::optional<Duration> seen_ago = 1s) {
  Node made{.hostname = std::move(hostname), .server_uuid = Uuid::parse(uuid).value()};
  if (seen_ago) made.last_seen = NOW - *seen_ago;
  made.admin_ip = Ipv4Addr::parse("10.0.0.1").value();
  return made;
}

TEST(FleetNode, ReadsTheAgentsLastStatus) {
  auto view = record::from_json<admin::CnView>(R"({
      "hostname": "cn1", "server_uuid": "aaaaaaaa-0000-4000-8000-000000000001",
      "registered_at": "2026-01-01T00:00:00Z", "role": "tenant", "state": "approved",
      "sysinfo": {},
      "last_status": {"agent": {"stamp": "a1", "fleet_api": ["v1", 2, "v2", null]},
                      "sandbox_runtime": {"state": "mismatch"}, "sandbox_admission": false}})")
                  .value();
  auto read = Node::from_view(view);
  EXPECT_EQ(read.agent_stamp, "a1");
  // Elements that are not strings are skipped: the 2 and the null vanish and the order of the
  // others stays.
  EXPECT_EQ(read.fleet_api, (std::vector<std::string>{"v1", "v2"}));
  EXPECT_EQ(read.sandbox_runtime, "mismatch: ?");
  // The status says false here and the check still holds, whereas without a status it fails below:
  // what counts is that the agent reports the member.
  EXPECT_TRUE(read.sandbox_admission);

  // The summary is the state followed by the stamp if there is one. A state that is missing or no
  // string becomes "?". The "ok " at the start matters, since version_rows looks for it to tell a
  // working runtime from a fault.
  for (const auto& [runtime, summary] : {std::pair{R"({"state":"ok","stamp":"s"})", "ok s"},
                                         {R"({"state":"OK"})", "OK"},
                                         {R"({"state":3})", "?"},
                                         {R"({})", "?"}}) {
    // Doubled braces are fmt's escape for single ones; the remaining pair takes the runtime's
    // JSON.
    view.last_status =
        record::from_json(fmt::format(R"({{"sandbox_runtime":{}}})", runtime)).value();
    EXPECT_EQ(Node::from_view(view).sandbox_runtime, summary) << runtime;
  }
  view.last_status.reset();
  EXPECT_FALSE(Node::from_view(view).sandbox_admission);
  EXPECT_FALSE(Node::from_view(view).agent_stamp);
}

// The limit itself is outside: 299.9 seconds is online, 300 is not. A time ahead of NOW, as from a
// clock that runs fast, counts as online, and a node that was not seen at all does not.
TEST(FleetNode, IsOnlineForLessThanFiveMinutes) {
  EXPECT_TRUE(node("a", "aaaaaaaa-0000-4000-8000-000000000001", 299'900ms).online(NOW));
  EXPECT_FALSE(node("a", "aaaaaaaa-0000-4000-8000-000000000001", 300s).online(NOW));
  EXPECT_TRUE(node("a", "aaaaaaaa-0000-4000-8000-000000000001", -10s).online(NOW));
  EXPECT_FALSE(node("a", "aaaaaaaa-0000-4000-8000-000000000001", std::nullopt).online(NOW));
}

TEST(FleetNode, ReferencesNameExactlyOneNode) {
  const std::vector nodes = {node("cn1", "aaaaaaaa-0000-4000-8000-000000000001"),
                             node("aaaaaaab", "bbbbbbbb-0000-4000-8000-000000000002")};
  // A hostname or the first eight digits of the uuid will do. A repeated reference is kept, so
  // "cn1" given twice yields three results.
  EXPECT_EQ(resolve_refs("--cn", {"cn1", "bbbbbbbb", "cn1"}, nodes).value().size(), 3u);
  // Seven digits of the uuid are too few, even though they fit a single node.
  EXPECT_EQ(resolve_refs("--cn", {"bbbbbbb"}, nodes).error().message(),
            "--cn bbbbbbb: no approved node by that name or uuid");
  // The uuid is compared as text in lower case, so the same uuid in capitals matches nothing.
  EXPECT_EQ(
      resolve_refs("--hold", {"AAAAAAAA-0000-4000-8000-000000000001"}, nodes).error().message(),
      "--hold AAAAAAAA-0000-4000-8000-000000000001: no approved node by that name or uuid");
  EXPECT_EQ(resolve_refs("--hold", {"aaaaaaa"}, nodes).error().message(),
            "--hold aaaaaaa: no approved node by that name or uuid");
  // One node's hostname is the start of the other's uuid. The hostname gets no precedence; the
  // reference is refused as ambiguous.
  const std::vector clash = {node("aaaaaaaa", "cccccccc-0000-4000-8000-000000000003"), nodes[0]};
  EXPECT_EQ(resolve_refs("--cn", {"aaaaaaaa"}, clash).error().message(),
            "--cn aaaaaaaa: more than one node matches");
}

// The cases follow the order of the rules: a hold wins over a selection, a selection leaves out
// everyone else, and an empty selection leaves out no one. A node that is offline or has no
// address is unreachable, but the quiet node is updated when it is selected by name. Without a
// target stamp nothing counts as current.
TEST(FleetNode, TheFirstRuleThatAppliesDecides) {
  auto quiet = node("q", "aaaaaaaa-0000-4000-8000-000000000001", 3600s);
  auto current = node("c", "bbbbbbbb-0000-4000-8000-000000000002");
  current.agent_stamp = "a2";
  auto unaddressed = node("u", "cccccccc-0000-4000-8000-000000000003");
  unaddressed.admin_ip.reset();
  const std::set<Uuid> none;
  const std::set<Uuid> quiet_only = {quiet.server_uuid};

  struct Case {
    // Held by reference, so the nodes above have to outlive the table.
    const Node& node;
    std::set<Uuid> selected, held;
    std::optional<std::string> target;
    Disposition expected;
  } cases[] = {
      {quiet, quiet_only, quiet_only, "a2", Disposition::Held},
      {current, quiet_only, none, "a2", Disposition::NotSelected},
      {unaddressed, none, none, "a2", Disposition::Unreachable},
      {quiet, none, none, "a2", Disposition::Unreachable},
      {quiet, quiet_only, none, "a2", Disposition::Update},
      {current, none, none, "a2", Disposition::Current},
      {current, none, none, std::nullopt, Disposition::Update},
  };
  for (const auto& [who, selected, held, target, expected] : cases) {
    EXPECT_EQ(disposition(who, selected, held, NOW, target), expected) << who.hostname;
  }
}

TEST(Fleet, TheMirrorIsTheFirstBooterByAlias) {
  FleetState fleet;
  auto booter = [](std::string alias, std::optional<std::string> ip) {
    admin::InfraZone zone{.alias = std::move(alias)};
    if (ip) zone.control_ip = Ipv4Addr::parse(*ip).value();
    return zone;
  };
  EXPECT_EQ(mirror_url(fleet), std::nullopt);
  // Alias "0" sorts first but has no address and is passed over. Of the other two "a" wins,
  // although it is listed after "b".
  fleet.booter_zones = {booter("0", std::nullopt), booter("b", "10.0.0.2"),
                        booter("a", "10.0.0.1")};
  EXPECT_EQ(mirror_url(fleet), "http://10.0.0.1/channel.json");
}

TEST(Fleet, OnlyMissingSnapshotsAreTaken) {
  // Lines are trimmed and the empty last one is ignored. The callback tells whether a snapshot
  // exists, and it is asked with the full name, "zones/b@pre-update".
  const auto missing =
      missing_snapshots(" zones/a \nzones/b\n", "pre-update",
                        [](const std::string& name) { return name == "zones/b@pre-update"; });
  EXPECT_EQ(missing, std::vector<std::string>{"zones/a@pre-update"});
}

}  // namespace
}  // namespace corveladm::release
