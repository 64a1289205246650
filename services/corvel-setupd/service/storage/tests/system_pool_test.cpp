#include "corvel-setupd/service/storage/system_pool.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"

namespace corvel::setupd::system_pool {
namespace {

using config::PlannedVdev;
using config::StorageAction;
using config::StoragePlan;
using host_resources::resources::zfs_create_args;
using host_resources::resources::zpool_create_commands;

StoragePlan creating(std::vector<PlannedVdev> vdevs, bool bootable = false,
                     std::vector<std::string> spares = {}) {
  return {.action = StorageAction::Create,
          .vdevs = std::move(vdevs),
          .spares = std::move(spares),
          .bootable = bootable};
}

std::vector<std::string> command_lines(const ZpoolSpec& spec) {
  std::vector<std::string> lines;
  for (const auto& line : zpool_create_commands(spec).value()) lines.push_back(join(line, " "));
  return lines;
}

TEST(SystemPool, RefusalsInTheirOrder) {
  const PlannedVdev mirror{.kind = "mirror", .devices = {"c1", "c2"}};
  StoragePlan adopt = creating({mirror});
  adopt.action = StorageAction::Adopt;
  StoragePlan named = creating({});
  named.pool = "Zones";
  StoragePlan unknown = creating({{.kind = "triple", .devices = {"c1"}}});
  const struct {
    std::optional<StoragePlan> plan;
    std::string_view refusal;
  } cases[] = {
      {std::nullopt, "the plan does not say how to build the system pool"},
      {adopt, "the plan does not create a system pool"},
      {StoragePlan{.vdevs = {mirror}}, "the plan does not create a system pool"},
      {named, R"(the plan names the system pool "Zones"; Vesprix boots from "zones")"},
      {creating({}, false, {"c3"}), "the plan names no disks for the system pool"},
      {creating({mirror}, true, {"c3"}),
       "bootable pool zones must be one top-level vdev or only mirrors, without spares"},
      {creating({{.kind = "stripe", .devices = {"c1", "c2"}}}, true),
       "bootable pool zones must be one top-level vdev or only mirrors, without spares"},
      {creating({mirror, {.kind = "raidz1", .devices = {"c3", "c4"}}}, true),
       "bootable pool zones must be one top-level vdev or only mirrors, without spares"},
  };
  for (const auto& c : cases) {
    const auto spec = pool_spec(c.plan ? &*c.plan : nullptr);
    ASSERT_FALSE(spec) << c.refusal;
    EXPECT_EQ(spec.error().joined(), c.refusal);
  }
  // Not bootable, an unknown kind is left to the pool's creation.
  EXPECT_TRUE(pool_spec(&unknown));
}

TEST(SystemPool, SpecificationsBecomeTheseCommandLines) {
  const PlannedVdev first{.kind = "mirror", .devices = {"c1", "c2"}};
  const PlannedVdev second{.kind = "mirror", .devices = {"c3", "c4"}};
  StoragePlan explicit_name =
      creating({first, {.kind = "stripe", .devices = {"c5"}}}, false, {"c6", "c7"});
  explicit_name.pool = "zones";
  EXPECT_EQ(command_lines(pool_spec(&explicit_name).value()),
            std::vector<std::string>{"create -f -O atime=off zones mirror c1 c2 c5 spare c6 c7"});

  const StoragePlan mirrors = creating({first, second}, true);
  EXPECT_EQ(command_lines(pool_spec(&mirrors).value()),
            (std::vector<std::string>{"create -f -B -O atime=off zones mirror c1 c2",
                                      "add -f zones mirror c3 c4"}));
  const StoragePlan raidz = creating({{.kind = "raidz2", .devices = {"c1", "c2", "c3"}}}, true);
  EXPECT_EQ(command_lines(pool_spec(&raidz).value()),
            std::vector<std::string>{"create -f -B -O atime=off zones raidz2 c1 c2 c3"});

  StoragePlan with_boot = creating({first});
  with_boot.boot = config::BootPoolPlan{.pool = "bpool", .vdevs = {second}};
  const auto boot = boot_pool_spec(&with_boot).value();
  ASSERT_TRUE(boot);
  EXPECT_EQ(command_lines(*boot), std::vector<std::string>{"create -f -B bpool mirror c3 c4"});
  const auto system = pool_spec(&with_boot).value();
  EXPECT_EQ(boot_from(system, &*boot).value(), &*boot);
  EXPECT_EQ(boot_from(system, nullptr).value(), nullptr);
  const auto bootable = pool_spec(&mirrors).value();
  EXPECT_EQ(boot_from(bootable, nullptr).value(), &bootable);
  EXPECT_EQ(boot_from(bootable, &*boot).error().joined(),
            "the plan makes zones bootable and creates the boot pool bpool beside it; the machine "
            "boots from one pool");
}

TEST(BootPool, NoneOrOneVdevNamedBpool) {
  StoragePlan adopt{.action = StorageAction::Adopt};
  EXPECT_FALSE(boot_pool_spec(nullptr).value());
  EXPECT_FALSE(boot_pool_spec(&adopt).value());
  const struct {
    config::BootPoolPlan boot;
    std::string_view refusal;
  } cases[] = {
      {{.pool = "boot", .vdevs = {}},
       R"(the plan names the boot pool "boot"; this installer makes "bpool")"},
      {{.pool = "bpool", .vdevs = {}},
       "the plan gives the boot pool 0 top-level vdevs; it must have one"},
      {{.pool = "bpool", .vdevs = {{.kind = "stripe", .devices = {"c1", "c2"}}}},
       "bootable pool bpool must be one top-level vdev or only mirrors, without spares"},
  };
  for (const auto& c : cases) {
    adopt.boot = c.boot;
    EXPECT_EQ(boot_pool_spec(&adopt).error().joined(), c.refusal);
  }
}

TEST(SystemDatasets, EightInTheOrderOfCreation) {
  const auto datasets = system_datasets(8192, 2560, 4096);
  std::vector<std::string> lines;
  for (const auto& dataset : datasets) lines.push_back(join(zfs_create_args(dataset), " "));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "create -V 2560m -b 4096 -o checksum=noparity -o logbias=throughput -o "
                       "sync=always -o primarycache=metadata -o secondarycache=none zones/dump",
                       "create -o mountpoint=legacy zones/config",
                       "create -o mountpoint=legacy zones/usbkey",
                       "create -o compression=gzip -o mountpoint=none zones/cores",
                       "create -o quota=10g -o mountpoint=/zones/global/cores zones/cores/global",
                       "create -o mountpoint=legacy zones/opt",
                       "create -o mountpoint=legacy zones/var",
                       "create -V 8192m -b 4096 -o logbias=throughput -o sync=always -o "
                       "primarycache=metadata -o secondarycache=none zones/swap",
                   }));
  const auto empty = system_datasets(0, 0, 0);
  EXPECT_EQ(empty.front().volume->size_mib, 0u);
  EXPECT_EQ(empty.back().volume->size_mib, 0u);
}

TEST(DumpSize, TwiceTheEstimateAndAtLeastOneGibibyte) {
  const struct {
    std::string_view estimate;
    uint64_t mib;
  } cases[] = {
      {"Estimated dump size: 1.25G\n", 2560},
      {"Estimated dump size: 700M\r\n", 1400},
      {"Estimated dump size: 300M", 1024},
      {"Estimated dump size: 1.3G", 2662},
      {"Estimated dump size: 512K", 1024},
      {"Estimated dump size: 2T", 1024},
      {"Estimated dump size: 4096", 1024},
      {"estimated dump size: 2G", 1024},
      {"Estimated dump size: 1G\nEstimated dump size: 3G\n\n", 6144},
      {"Estimated dump size: 1,5G", 2048},
      {"Estimated dump size: 1.2.3G", 1024},
      {"Estimated dump size: 99999999999999999999999G", UINT64_MAX},
      {"", 1024},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_size_mib(c.estimate), c.mib) << c.estimate;
}

}  // namespace
}  // namespace corvel::setupd::system_pool
