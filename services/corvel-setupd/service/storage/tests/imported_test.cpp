/*
 * Checks how pools that are already imported are judged: as an installed system, or as the remains
 * of an install that stopped. unfinished returns the first reason why they cannot be an installed
 * system, or nothing, and imported_notice words its message to match.
 */
#include "corvel-setupd/service/storage/imported.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd::storage {
namespace {

TEST(ImportedPools, WhatAnInstallThatStoppedLeftIsNoInstalledSystem) {
  const ImportedPools finished{.names = {"zones", "bpool"},
                               .system_marked = true,
                               .made_to_boot = {"bpool"},
                               .booting = {"bpool"}};
  // No boot pool and no pool made to boot, so the missing boot file system is not held against it.
  const ImportedPools booted_from_the_stick{.names = {"zones"}, .system_marked = true};
  const struct {
    ImportedPools pools;
    std::optional<std::string> why;
  } cases[] = {
      {finished, std::nullopt},
      {booted_from_the_stick, std::nullopt},
      {{.names = {"bpool"}, .made_to_boot = {"bpool"}, .booting = {"bpool"}},
       R"(there is no system pool "zones" beside the boot pool "bpool")"},
      {{.names = {"zones", "bpool"}, .made_to_boot = {"bpool"}, .booting = {"bpool"}},
       R"("zones" has no system-pool mark)"},
      // A boot pool must boot even when it was made without its boot partition.
      {{.names = {"zones", "bpool"}, .system_marked = true},
       R"("bpool" has no finished boot file system)"},
      {{.names = {"zones"}, .system_marked = true, .made_to_boot = {"zones"}},
       R"("zones" has no finished boot file system)"},
  };
  // The reasons have an order: the bpool-only case also lacks the mark, yet the missing zones pool
  // is what gets reported.
  for (const auto& [pools, why] : cases) EXPECT_EQ(unfinished(pools), why);

  // bpool has no finished boot file system either, but the missing mark comes first. The commands
  // destroy without an import, since these pools are imported already.
  EXPECT_EQ(imported_notice({.names = {"zones", "bpool"}, .disks = {"c1t0d0"}}),
            R"(The ZFS pools "zones" and "bpool" on disks c1t0d0 are imported, but the install )"
            R"(that made them stopped before it finished: "zones" has no system-pool mark, so the )"
            "machine cannot boot from them. The installer has not changed any disk. Destroy those "
            "pools and install again: zpool destroy zones; zpool destroy bpool.");
  EXPECT_TRUE(imported_notice(finished).starts_with(
      R"(This machine is already installed: the ZFS pool "zones" is imported.)"));
}

}  // namespace
}  // namespace corvel::setupd::storage
