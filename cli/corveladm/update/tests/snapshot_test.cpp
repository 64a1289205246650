/*
 * Checks which zfs snapshot commands get planned for a zone's dataset, and that a bad tag stops
 * the work early. The planning cases run no command: the dataset listing is plain text and a
 * lambda over a fixed set answers which snapshots exist.
 */
#include "corveladm/update/snapshot.hpp"

#include <gmock/gmock.h>

namespace corveladm::fleet_update {
namespace {

using Commands = std::vector<std::vector<std::string>>;

TEST(ZoneSnapshot, OnlyWhatIsMissingIsTaken) {
  const std::string dataset = "zones/z1";
  const auto listing = "zones/z1\n zones/z1/cores\nzones/z1/data\n";
  // The returned lambda copies the set, so it stays valid after this helper returns.
  const auto having = [](std::set<std::string> present) {
    return [present](const std::string& name) { return present.contains(name); };
  };
  EXPECT_EQ(snapshot_commands(dataset, listing, "update-r1", having({})),
            (Commands{{"snapshot", "-r", "zones/z1@update-r1"}}));
  // With the root snapshot already present, a recursive one would collide with it, so each missing
  // child gets its own command.
  EXPECT_EQ(snapshot_commands(dataset, listing, "update-r1", having({"zones/z1@update-r1"})),
            (Commands{{"snapshot", "zones/z1/cores@update-r1"},
                      {"snapshot", "zones/z1/data@update-r1"}}));
  EXPECT_EQ(snapshot_commands(dataset, listing, "t",
                              having({"zones/z1@t", "zones/z1/cores@t", "zones/z1/data@t"})),
            Commands{});
  // An empty listing still yields the root snapshot.
  EXPECT_EQ(snapshot_commands(dataset, "", "t", having({})),
            (Commands{{"snapshot", "-r", "zones/z1@t"}}));
}

TEST(ZoneSnapshot, ABadTagIsRefusedBeforeZfsRuns) {
  // A node that does not exist: any command would fail, and none is reached.
  const auto host = Host::node(Ipv4Addr::parse("192.0.2.1").value());
  const auto zone = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000001").value();
  for (const auto* tag : {"update r1", "-r1"}) {
    EXPECT_THAT(snapshot_zone(host, zone, tag).error().message(), "snapshot name") << tag;
  }
}

}  // namespace
}  // namespace corveladm::fleet_update
