/*
 * Checks how the storage controller's mode is read from a text listing of device nodes, and the
 * finding that results when a machine shows no disks. The mode that hiding_mode returns is of the
 * kind no_disks takes as its second argument, to name the mode in its message.
 */
#include "corvel-setupd/service/storage/controllers.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd::controllers {
namespace {

constexpr std::string_view INTEL_RAID =
    "Node 0x1\n  vendor-id:  00008086\n  class-code:  00010400\n";
constexpr std::string_view INTEL_VMD =
    "Node 0x2\r\n  vendor-id:  00008086\r\n  device-id:  0000467f\r\n";

TEST(HidingMode, IntelControllersInRaidOrVmdMode) {
  // Leading zeros do not matter and the last class byte is free, but "0x8086" is not read. A bad
  // second vendor-id cancels a good first one. Fields before the first Node line still form a
  // node, and fields of two nodes are never combined. VMD wins over RAID in either order.
  const struct {
    std::string text;
    std::optional<std::string> mode;
  } cases[] = {
      {"", std::nullopt},
      {std::string(INTEL_RAID), "RAID"},
      {"Node 0x1\nvendor-id: 8086\nclass-code: 000104ff\n", "RAID"},
      {"Node 0x1\nvendor-id: 8086\nclass-code: 00010601\n", std::nullopt},
      {"Node 0x1\nvendor-id: 00001000\nclass-code: 00010400\n", std::nullopt},
      {"Node 0x1\nvendor-id: 0x8086\nclass-code: 00010400\n", std::nullopt},
      {"Node 0x1\nvendor-id : 8086\nclass-code: 00010400\n", std::nullopt},
      {"Node 0x1\nvendor-id: 8086\nvendor-id: zz\nclass-code: 00010400\n", std::nullopt},
      {"vendor-id: 8086\nclass-code: 00010400\nNode 0x1\n", "RAID"},
      {"Node 0x1\nvendor-id: 8086\nNode 0x2\nclass-code: 00010400\n", std::nullopt},
      {std::string(INTEL_VMD), "Intel VMD"},
      {std::string(INTEL_RAID) + std::string(INTEL_VMD), "Intel VMD"},
      {std::string(INTEL_VMD) + std::string(INTEL_RAID), "Intel VMD"},
  };
  for (const auto& c : cases) EXPECT_EQ(hiding_mode(c.text), c.mode) << c.text;
}

TEST(NoDisks, AFindingThatNamesTheModeWhenKnown) {
  // Fresh facts have neither disks nor a pool, which is the state that produces the finding.
  config::Facts facts;
  EXPECT_EQ(no_disks(facts, "Intel VMD")->message,
            "This machine shows no disks. Its storage controller is in Intel VMD mode, which hides "
            "the disks from this system. In the firmware setup, change the storage mode from RAID "
            "On or VMD to AHCI or NVMe, then start the installer again.");
  const auto plain = no_disks(facts, std::nullopt);
  EXPECT_EQ(plain->code, "installer/no-disks");
  EXPECT_EQ(plain->path, "/nodes/0/storage");
  EXPECT_TRUE(plain->message.starts_with("This machine shows no disks. If it has disks"));
  // One disk entry, even a blank one, is enough to drop the finding.
  facts.disks.emplace_back();
  EXPECT_FALSE(no_disks(facts, "RAID"));
  // The disks are cleared again so that the pool alone must suppress the finding.
  facts.disks.clear();
  facts.pool.emplace();
  EXPECT_FALSE(no_disks(facts, "RAID"));
}

}  // namespace
}  // namespace corvel::setupd::controllers
