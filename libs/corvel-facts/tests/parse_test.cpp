/*
 * Tries each reader on short captured texts, good and bad, without running a tool. Most tests
 * compare whole rows, so a line that should be skipped shows up as an extra row. The later tests
 * cover the helpers that work on names, labels and service states, and end with
 * `mark_other_pools`, which changes the facts it is given.
 */
#include "corvel-facts/parse.hpp"

#include <gmock/gmock.h>

#include "corvel-facts/error.hpp"
#include "corvel-record/json.hpp"

namespace corvel_facts {
namespace {

using corvel::record::from_json;

// The line "short" has five fields where six are needed. The last speed is 2^64, too large for the
// field, so it reads as 0 but the link is kept; that line also ends without a line feed.
TEST(DladmPhys, ReadsLinksAfterTheHeaderAndSkipsShortLines) {
  EXPECT_TRUE(parse_dladm_phys("LINK MEDIA STATE SPEED DUPLEX DEVICE\n").empty());
  const auto links = parse_dladm_phys(
      "LINK MEDIA STATE SPEED DUPLEX DEVICE\r\n"
      "e1000g0 Ethernet up 1000 full e1000g0\n"
      "ixgbe0 Ethernet unknown unknown half ixgbe0\n"
      "short Ethernet up 1000 full\n"
      "big Ethernet up +18446744073709551616 full big");
  EXPECT_EQ(links, (std::vector<DladmLink>{
                       {"e1000g0", "up", 1000}, {"ixgbe0", "unknown", 0}, {"big", "up", 0}}));
}

// A port line needs an aggregation before it, so "stray" is dropped. A tab indents as well as
// blanks do, and an empty line changes nothing.
TEST(DladmAggr, IndentedLinesArePortsOfTheLastAggregation) {
  EXPECT_EQ(parse_dladm_aggr("LINK PORT SPEED\n"
                             "   stray 1000Mb\n"
                             "aggr0 -- 1000Mb\n"
                             "  e1000g0 1000Mb attached\n"
                             "\te1000g1 1000Mb attached\n"
                             "\n"
                             "aggr1 -- 1000Mb\n"),
            (std::vector<DladmAggr>{{"aggr0", {"e1000g0", "e1000g1"}}, {"aggr1", {}}}));
}

// The last four fields are size, unit, RMV and SSD, and what stands between the vendor and them is
// the product, which may be several words or none. Seven fields are thus the least: the line of
// c3t0d0 has six and is skipped.
TEST(Diskinfo, ReadsEachDiskWithItsProductWordsAndSizeInBytes) {
  const auto rows = parse_diskinfo(
                        "TYPE DISK VID PID SIZE RMV SSD\n"
                        "SCSI c0t5000CCA02A3B1234d0 HGST HUS724040ALA640 3726.02 GiB no no\n"
                        "NVME c1t0d0 Samsung SSD 970 EVO 0.5 GiB yes yes\n"
                        "USB c2t0d0 Kingston 14.0 GiB yes no\n"
                        "SCSI c3t0d0 ATA DISK 1 GiB\n"
                        "SCSI c4t0d0 ATA DISK 1e30 GiB no no\n")
                        .value();
  ASSERT_EQ(rows.size(), 4u);
  // 3726.02 times 2^30 is 4000783511060.48, and the fraction is dropped.
  EXPECT_EQ(rows[0], (DiskRow{"SCSI", "c0t5000CCA02A3B1234d0", "HGST", "HUS724040ALA640",
                              4000783511060, false, false}));
  EXPECT_EQ(rows[1].product, "SSD 970 EVO");
  EXPECT_EQ(rows[1].size_bytes, 536870912u);
  EXPECT_TRUE(rows[1].removable && rows[1].ssd);
  EXPECT_EQ(rows[2].product, "");
  // A size beyond 64 bits becomes the largest value instead of an error.
  EXPECT_EQ(rows[3].size_bytes, UINT64_MAX);
}

// The size is checked before the unit, so "n/a TiB" is reported as a bad size. The unit must match
// in case as well. Quotes and backslashes of the quoted line are escaped in the message.
TEST(Diskinfo, ASizeThatIsNoNumberOrNotInGibEndsTheParse) {
  const struct {
    std::string_view line, message;
  } cases[] = {
      {"SCSI c0t0d0 ATA DISK 3.64 TiB no no",
       R"(parsing diskinfo output: unexpected size unit "TiB" in "SCSI c0t0d0 ATA DISK 3.64 TiB no no")"},
      {"SCSI c0t0d0 ATA DISK n/a TiB no no",
       R"(parsing diskinfo output: bad size "n/a" in "SCSI c0t0d0 ATA DISK n/a TiB no no")"},
      {"SCSI c0t0d0 \"A\\\" DISK 1 gib no no",
       R"(parsing diskinfo output: unexpected size unit "gib" in "SCSI c0t0d0 \"A\\\" DISK 1 gib no no")"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_diskinfo(fmt::format("HEADER\n{}\n", c.line));
    ASSERT_FALSE(parsed) << c.line;
    EXPECT_EQ(parsed.error().message(), c.message);
    const auto* cause = parsed.error().find<GatherError>();
    ASSERT_TRUE(cause && cause->get_if<GatherError::Parse>());
    EXPECT_EQ(cause->get_if<GatherError::Parse>()->source_name, "diskinfo");
  }
  // The detail lacks the "parsing diskinfo output" prefix, which the message adds, and its own
  // quotes are escaped in the debug form.
  EXPECT_EQ(parse_diskinfo("H\nSCSI c0 A B 1 TiB no no").error().find<GatherError>()->debug(),
            R"(Parse { source_name: "diskinfo", detail: "unexpected size unit \"TiB\" in )"
            R"(\"SCSI c0 A B 1 TiB no no\"" })");
}

// A serial is trimmed, and "-" or a blank one counts as none. A line that ends before the fourth
// field still gives a row, but one with a blank device name does not.
TEST(DiskinfoPhysical, TheFourthTabFieldIsTheSerial) {
  EXPECT_EQ(parse_diskinfo_physical("c1t0d0\tATA\tDISK\t S3Z9 \tno\n"
                                    "c1t1d0\tATA\tDISK\t-\tno\n"
                                    "c1t2d0\tATA\tDISK\t \tno\n"
                                    "c1t3d0\tATA\tDISK\n"
                                    " \tATA\tDISK\tX\n"),
            (std::vector<DiskSerialRow>{{"c1t0d0", "S3Z9"},
                                        {"c1t1d0", std::nullopt},
                                        {"c1t2d0", std::nullopt},
                                        {"c1t3d0", std::nullopt}}));
}

// On success the error text is ignored. On failure both texts are trimmed and joined, output first
// and with nothing between them, hence "outerr"; if nothing is left, the result is an empty list.
TEST(ZpoolList, AFailureWithNothingToSayListsNoPools) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(pools_from_zpool_list(true, " zones\n\nboot\n", "noise").value(),
            (Names{"zones", "boot"}));
  EXPECT_EQ(pools_from_zpool_list(false, "", " \n\t").value(), Names{});
  EXPECT_EQ(pools_from_zpool_list(false, "", "cannot open\n").error(),
            "zpool list failed: cannot open");
  EXPECT_EQ(pools_from_zpool_list(false, " out \n", "err\n").error(), "zpool list failed: outerr");
}

// `config` holds just the lines below the column header; the test puts the same report head before
// each.
struct StatusCase {
  std::string_view name, config;
  std::vector<Vdev> vdevs;
};

// Depth comes from the indent after the tab: none for the pool or a heading such as "logs", two
// blanks for a vdev, four for its devices. The number is cut from "mirror-0", and a bare disk
// becomes a vdev of kind "disk". Under a heading its kind wins, so a mirrored log is a "log" with
// both devices.
TEST(ZpoolStatus, ReadsTheTopLevelVdevsOfTheConfig) {
  const StatusCase cases[] = {
      {"mirror with log and spare",
       "\tzones       ONLINE\n"
       "\t  mirror-0  ONLINE\n"
       "\t    c1t0d0  ONLINE\n"
       "\t    c1t1d0  ONLINE\n"
       "\tlogs\n"
       "\t  c2t0d0    ONLINE\n"
       "\tspares\n"
       "\t  c3t0d0    AVAIL\n",
       {{"mirror", {"c1t0d0", "c1t1d0"}}, {"log", {"c2t0d0"}}, {"spare", {"c3t0d0"}}}},
      {"plain disks",
       "\tzones ONLINE\n\t  c1t0d0 ONLINE\n\t  c1t1d0 ONLINE\n",
       {{"disk", {"c1t0d0"}}, {"disk", {"c1t1d0"}}}},
      {"raidz2 and cache",
       "\tzones ONLINE\n\t  raidz2-0 ONLINE\n\t    a ONLINE\n\t    b ONLINE\n\tcache\n"
       "\t  c ONLINE\n",
       {{"raidz2", {"a", "b"}}, {"cache", {"c"}}}},
      {"mirrored log",
       "\tzones ONLINE\n\t  c1t0d0 ONLINE\n\tlogs\n\t  mirror-1 ONLINE\n\t    l0 ONLINE\n"
       "\t    l1 ONLINE\n",
       {{"disk", {"c1t0d0"}}, {"log", {"l0", "l1"}}}},
      {"stops at errors",
       "\tzones ONLINE\n\t  c1t0d0 ONLINE\n\nerrors: No known data errors\n\t  c9t9d9 ONLINE\n",
       {{"disk", {"c1t0d0"}}}},
  };
  for (const auto& c : cases) {
    const auto report = fmt::format(
        "  pool: zones\n state: ONLINE\nconfig:\n\n\tNAME        STATE     READ WRITE CKSUM\n{}",
        c.config);
    EXPECT_EQ(parse_zpool_status(report), c.vdevs) << c.name;
  }
  // Vdev lines count only after the head of the config section, so these alone give nothing.
  EXPECT_TRUE(parse_zpool_status("\tzones ONLINE\n\t  c1t0d0 ONLINE\n").empty());
}

// A line with a single field, like "lonely", is skipped.
TEST(SvcsStates, TheLaterLineOfAnFmriWins) {
  EXPECT_EQ(parse_svcs_states("online svc:/a\nlonely\noffline svc:/b\nmaintenance svc:/a\n"),
            (ServiceStates{{"svc:/a", "maintenance"}, {"svc:/b", "offline"}}));
}

// The number 3 is no object but still yields an empty zone, so the zones match the elements one
// for one.
TEST(Zones, TakeOnlyStringMembers) {
  const auto elements =
      from_json(R"([{"uuid":"u1","alias":"web","brand":7,"state":"running"},3])").value();
  const auto zones = zones_from_values(*elements.as_array());
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0], (ZoneFact{"u1", "web", std::nullopt, "running"}));
  EXPECT_EQ(zones[1], ZoneFact{});
}

// A hex target can itself contain a d, as in c2t5cd2e45c93d10100d0, so the target ends at the last
// d and not the first. The controller and the disk number must both be digits and not empty. The
// result is in upper case.
TEST(DeviceNames, WwnAndTheSlicesAPoolMayHold) {
  const std::pair<std::string_view, std::optional<std::string>> wwns[] = {
      {"c0t5000CCA02A3B1234d0", "5000CCA02A3B1234"},
      {"c2t5cd2e45c93d10100d0", "5CD2E45C93D10100"},
      {"c1t0d0", std::nullopt},
      {"c0t5000CCA02A3B1234d", std::nullopt},
      {"cXt5000CCA02A3B1234d0", std::nullopt},
      {"ct5000CCA02A3B1234d0", std::nullopt},
      {"c0t5000CCA02A3B12g4d0", std::nullopt},
  };
  for (const auto& [device, wwn] : wwns) EXPECT_EQ(wwn_from_device(device), wwn) << device;

  // What follows the disk name must be nothing, or s or p with digits up to the end. That keeps
  // c1t0d01, a different disk, from matching c1t0d0.
  for (std::string_view member : {"c1t0d0", "c1t0d0s0", "c1t0d0p1", "c1t0d0s12"})
    EXPECT_TRUE(disk_holds("c1t0d0", member)) << member;
  for (std::string_view member : {"c1t0d0s", "c1t0d0s0a", "c1t0d01", "c1t0d", "c1t0d00"})
    EXPECT_FALSE(disk_holds("c1t0d0", member)) << member;
}

// A lone "-" means that no dataset is set. The label is trimmed and then compared as a whole, so a
// longer name does not match, and the key before it must match in case.
TEST(BootMarks, BootfsAndTheInstallerLabel) {
  EXPECT_TRUE(is_bootable("zones/boot\n"));
  for (std::string_view unset : {"-", " - \n", ""}) EXPECT_FALSE(is_bootable(unset)) << unset;

  EXPECT_TRUE(is_boot_media_label("pcfs\nVolume Label:   VESPRIXBOOT   \nBytes 512\n"));
  EXPECT_FALSE(is_boot_media_label("Volume Label: VESPRIXBOOT2\n"));
  EXPECT_FALSE(is_boot_media_label("volume label: VESPRIXBOOT\n"));
}

TEST(InstallerMedia, NeedsTheStringHeadnodeAndBothServicesDown) {
  // Takes the value as JSON text, so a test chooses between the string and the boolean by the
  // quotes it passes.
  const auto info = [](std::string_view headnode) {
    return from_json(fmt::format(R"({{"Boot Parameters":{{"headnode":{}}}}})", headnode)).value();
  };
  const ServiceStates down{{"svc:/system/jarnvik/config:default", "offline"},
                           {"svc:/system/jarnvik/ostrik:default", "disabled"}};
  EXPECT_THAT(installer_media_boot(info(R"("true")"), down),
              testing::Optional(testing::StartsWith("this machine is booted from the installer "
                                                    "media (headnode=true")));
  EXPECT_EQ(installer_media_boot(info("true"), down), std::nullopt);

  auto online = down;
  online["svc:/system/jarnvik/ostrik:default"] = "online";
  EXPECT_EQ(installer_media_boot(info(R"("true")"), online), std::nullopt);
  // A service that is not listed is not taken to be down.
  auto missing = down;
  missing.erase("svc:/system/jarnvik/ostrik:default");
  EXPECT_EQ(installer_media_boot(info(R"("true")"), missing), std::nullopt);
}

// The second pool is not bootable, so its disk gets the member mark while `boot_media` stays
// unset, not false. The device c9t0d0 matches no disk and is passed over.
TEST(OtherPools, MarkTheDisksTheyHoldAndNeverClear) {
  Facts facts;
  for (std::string_view device : {"c1t0d0", "c2t0d0", "c3t0d0"})
    facts.disks.push_back({.device = std::string(device)});
  facts.disks[2].pool_member = true;

  mark_other_pools(facts, {{.vdevs = {{"mirror", {"c1t0d0s0", "c9t0d0"}}}, .bootable = true},
                           {.vdevs = {{"disk", {"c2t0d0p1"}}}, .bootable = false},
                           {.vdevs = {{"disk", {"c3t0d0x"}}}, .bootable = true}});
  EXPECT_EQ(facts.disks[0].pool_member, true);
  EXPECT_EQ(facts.disks[0].boot_media, true);
  EXPECT_EQ(facts.disks[1].pool_member, true);
  EXPECT_EQ(facts.disks[1].boot_media, std::nullopt);
  // The name c3t0d0x is no slice of this disk, so the third pool sets nothing here, and the mark
  // made before the call stays.
  EXPECT_EQ(facts.disks[2].pool_member, true);
  EXPECT_EQ(facts.disks[2].boot_media, std::nullopt);
}

}  // namespace
}  // namespace corvel_facts
