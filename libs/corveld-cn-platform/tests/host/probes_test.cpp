// The disk, disk usage, VM, memory and reservoir probes against the stand-in's fake tools.
#include <thread>

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-cn-platform/cn_status/disk_usage.hpp"
#include "corveld-cn-platform/vesprix/disks.hpp"
#include "corveld-cn-platform/vesprix/kstat.hpp"
#include "corveld-cn-platform/vesprix/quarn.hpp"
#include "corveld-cn-platform/vesprix/reservoir.hpp"
#include "support/standin.hpp"

namespace corvel::cn_platform {
namespace {

using corvel::testing::fail_fake;
using corvel::testing::fake_calls;
using corvel::testing::set_fake_state;
using ::testing::ElementsAre;

TEST(DiskTool, MergesTheInventoryErrorsRatesAndSmartReportsOfTheHostsDisks) {
  // c2t0d0 is written first but expected second. It alone has a bus, which later decides the
  // device type given to smartctl. What c1t0d0 leaves out, such as its vendor, has to come out as
  // a default.
  set_fake_state("disks", R"({
      "c2t0d0": {"bus": "NVME", "vendor": "NVMe", "product": "Fast", "size": 2000,
                 "ssd": true, "serial": "N2",
                 "smart": {"nvme_smart_health_information_log": {"percentage_used": 4}}},
      "c1t0d0": {"size": 1000, "serial": "S1", "errors": {"soft": 1, "hard": 2, "transport": 3,
                 "predictive": 4}, "iostat": {"r": 1.5, "kw": 8.0, "asvc": 2.5, "pb": 12}}})");
  const DiskTool tool;
  ASSERT_EQ(tool.smartctl(), Path("/usr/sbin/smartctl"));
  const auto disks = tool.collect();
  ASSERT_EQ(disks.size(), 2u);
  const DiskHealth& first = disks[0];
  EXPECT_EQ(first.device, "c1t0d0");
  EXPECT_EQ(first.vendor, "ATA");
  EXPECT_EQ(first.serial, "S1");
  EXPECT_EQ(first.size_bytes, 1000u);
  EXPECT_EQ(first.ssd, false);
  // Four different numbers, compared in one go, so that two swapped counters are noticed.
  EXPECT_EQ((std::array{first.soft_errors, first.hard_errors, first.transport_errors, first.pfa}),
            (std::array<std::optional<uint64_t>, 4>{1, 2, 3, 4}));
  EXPECT_EQ(first.read_ops, 1.5);
  EXPECT_EQ(first.write_kbps, 8.0);
  EXPECT_EQ(first.svc_t_ms, 2.5);
  EXPECT_EQ(first.busy_pct, 12.0);
  EXPECT_EQ(first.smart, "PASSED");
  EXPECT_EQ(first.temp_c, 35u);
  EXPECT_EQ(first.power_on_hours, 1000u);
  // Taken from `percentage_used` of the NVMe health log in the state above.
  EXPECT_EQ(disks[1].wear_pct, 4.0);
  EXPECT_EQ(disks[1].product, "Fast");
  const auto smartctl = fake_calls("smartctl");
  // The log may hold calls of earlier tests, so its last two are compared. The min() keeps the
  // start of the range inside the log if fewer were made, and the check then fails in an orderly
  // way.
  EXPECT_THAT(std::vector(smartctl.end() - std::min<size_t>(smartctl.size(), 2), smartctl.end()),
              ElementsAre(R"(["-d", "sat", "-j", "-a", "/dev/rdsk/c1t0d0"])",
                          R"(["-d", "nvme", "-j", "-a", "/dev/rdsk/c2t0d0"])"));

  // A tool that fails is read all the same; one that cannot run reads as nothing.
  fail_fake({.tool = "iostat",
             .prefix = {"-En"},
             .code = 2,
             .stdout_text = "c1t0d0 Soft Errors: 9 Hard Errors: 0 Transport Errors: 0\n"});
  // No path for smartctl means that no SMART data is read, and `smart` stays nullopt instead of
  // reading as a failure. The disks and the error counts from iostat, which exits with 2 here, are
  // still reported.
  const DiskTool without_smartctl("/usr/bin/diskinfo", "/usr/bin/iostat", std::nullopt);
  const auto again = without_smartctl.collect();
  EXPECT_EQ(again[0].soft_errors, 9u);
  EXPECT_EQ(again[0].smart, std::nullopt);
  EXPECT_EQ(DiskTool::run("/usr/bin/nonesuch", {}), std::nullopt);
  EXPECT_TRUE(DiskTool("/usr/bin/nonesuch", "/usr/bin/nonesuch", std::nullopt).collect().empty());
}

TEST(DiskUsageSampler, SplitsTheHostsZonesPoolFromOneListing) {
  const std::string vm = "0b5ae0a2-7d48-4dc4-a4ad-1d7e8bd8b5f2";
  const std::string image = "7b0d5e8e-0c1a-4e7f-9a55-2f2d3d8f6a10";
  set_fake_state("pools", R"({"zones": {"vdevs": ["c1t0d0"], "spares": [], "props": {},
                                        "size": 100000, "allocated": 5000}})");
  // One dataset for each share of the pool: the VM's zone with a quota, its volume, its cores, and
  // an image named by a bare UUID. The used sizes all differ, so each sum below shows which
  // datasets went into it.
  set_fake_state("datasets", fmt::format(R"({{
      "zones": {{"type": "filesystem", "props": {{"used": "5000"}}}},
      "zones/{0}": {{"type": "filesystem", "props": {{"used": "700", "quota": "10000"}}}},
      "zones/{0}-disk0": {{"type": "volume", "props": {{"used": "300", "volsize": "4096"}}}},
      "zones/cores/{0}": {{"type": "filesystem", "props": {{"used": "20", "quota": "100"}}}},
      "zones/{1}": {{"type": "filesystem", "props": {{"used": "1000"}}}}}})",
                                         vm, image));
  const DiskUsageSampler sampler(std::make_shared<ZfsTool>(),
                                 std::make_shared<UuidNamedImageFilter>());
  // The VM ties the datasets to itself: `zonepath` leads to the one with the quota, and the device
  // path, less its /dev/zvol/rdsk/ prefix, names the volume.
  const auto usage =
      sampler.sample({VmSnapshot{.uuid = *Uuid::parse(vm),
                                 .brand = "kvm",
                                 .zonepath = "/zones/" + vm,
                                 .disks = {fmt::format("/dev/zvol/rdsk/zones/{}-disk0", vm)}}});
  ASSERT_TRUE(usage) << usage.error().joined();
  EXPECT_EQ(usage->kvm_zvol_used_bytes, 300u);
  EXPECT_EQ(usage->kvm_zvol_volsize_bytes, 4096u);
  EXPECT_EQ(usage->kvm_quota_bytes, 10'000u);
  EXPECT_EQ(usage->kvm_quota_used_bytes, 700u);
  EXPECT_EQ(usage->cores_quota_used_bytes, 20u);
  // The image's 1000 and the 700 of the VM's zone.
  EXPECT_EQ(usage->installed_images_used_bytes, 1700u);  // the VM's own dataset looks like one
  EXPECT_EQ(usage->pool_alloc_bytes, 5000u);
  EXPECT_EQ(usage->pool_size_bytes, 100'000u);
  // 5000 - 2720 = 2280, what is left of the pool's allocation. Used sizes are taken off, not the
  // 4096 of the volume's size or the quotas.
  EXPECT_EQ(usage->system_used_bytes, 5000u - 300 - 700 - 20 - 1700);
  EXPECT_EQ(fake_calls("zfs").back(),
            R"(["get", "-Hp", "-o", "name,property,value", )"
            R"("name,used,avail,refer,type,mountpoint,quota,origin,volsize"])");

  // No exit code is given, and the expected message shows that the fake then exits with 1.
  fail_fake({.tool = "zfs", .prefix = {"get"}, .stderr_text = "no pools\n"});
  EXPECT_EQ(sampler.sample({}).error().joined(),
            "zfs tooling failed: /sbin/zfs exited with status exit status: 1: no pools\n");
  // The tool succeeds here, but its line has two of the three columns asked for. Such a line makes
  // the whole sample an error, as skipping it would give sums that are too low.
  fail_fake({.tool = "zfs", .prefix = {"get"}, .code = 0, .stdout_text = "zones\tused\n"});
  EXPECT_EQ(sampler.sample({}).error().joined(),
            "zfs tooling failed: unexpected output format: missing value column: zones\tused");
}

TEST(QuarnTool, ListsTheHostsVmsLeavingOutThoseNotToBeCounted) {
  set_fake_state("quarn", R"({"a": {"alias": "web", "do_not_inventory": false},
                              "b": {"alias": "hidden", "do_not_inventory": true}})");
  const QuarnTool quarn;
  const auto listed = quarn.lookup({"uuid", "alias", "do_not_inventory"});
  ASSERT_TRUE(listed) << listed.error().joined();
  ASSERT_EQ(listed->size(), 1u);
  // Keys come out in alphabetical order, not in the order they were asked for.
  EXPECT_EQ(record::to_json((*listed)[0]),
            R"({"alias":"web","do_not_inventory":false,"uuid":"a"})");
  EXPECT_THAT(fake_calls("quarn").back(),
              ::testing::HasSubstr(R"("-o", "uuid,alias,do_not_inventory"])"));
  // With Keep the marked VM is listed as well, so the filtering is done by the tool here and not
  // by the command.
  EXPECT_EQ(quarn.lookup({"uuid", "do_not_inventory"}, MarkedVms::Keep)->size(), 2u);

  // Valid JSON and a clean exit, but an object where a list of VMs is expected: this too is
  // reported as a parse error.
  fail_fake({.tool = "quarn", .prefix = {"lookup"}, .code = 0, .stdout_text = "{}"});
  EXPECT_THAT(quarn.lookup({"uuid"}).error().joined(),
              ::testing::StartsWith("failed to parse quarn JSON: "));
  fail_fake({.tool = "quarn", .prefix = {"lookup"}, .stderr_text = "down\n"});
  EXPECT_EQ(quarn.lookup({"uuid"}).error().joined(),
            "quarn exited with status exit status: 1: down\n");
}

TEST(KstatTool, ReadsTheHostsMemoryInBytes) {
  const auto memory = KstatTool().memory();
  ASSERT_TRUE(memory) << memory.error().joined();
  // The system counts memory in pages of 4096 bytes: 2,097,152 pages are 8 GiB and 4,194,304 are
  // 16 GiB. The ARC size is already in bytes and must not be multiplied.
  EXPECT_EQ(memory->availrmem_bytes, 2'097'152ull * 4096);
  EXPECT_EQ(memory->total_bytes, 4'194'304ull * 4096);
  EXPECT_EQ(memory->arcsize_bytes, 1'073'741'824u);

  // A value that is no number is an error that names the statistic, rather than a reading of 0.
  set_fake_state("kstat", R"({"unix:0:system_pages:pagestotal": "lots"})");
  EXPECT_EQ(KstatTool().memory().error().joined(),
            "kstat value for pagestotal is not a number: lots");
  fail_fake({.tool = "kstat", .prefix = {"-p"}, .code = 1, .stderr_text = "no\n"});
  EXPECT_EQ(KstatTool().memory().error().joined(),
            "/usr/bin/kstat exited with status exit status: 1: no\n");
}

TEST(ReservoirTool, QueriesUnlessAResizeHoldsItsGuard) {
  set_fake_state("reservoir", R"({"free": 512, "allocated": 256, "limit": 4096})");
  const ReservoirTool tool;
  const auto state = tool.query_unless_busy();
  // Two layers: the optional is empty when a resize holds the guard, and the Result inside tells
  // whether the query itself worked. Both must hold before the state is read.
  ASSERT_TRUE(state && *state);
  EXPECT_EQ(**state, (ReservoirState{.free_mib = 512, .alloc_mib = 256, .limit_mib = 4096}));

  {
    // Holds the guard until the end of this block, as a resize would.
    const auto resizing = tool.hold();
    std::optional<Result<ReservoirState>> during;
    // Asks from a second thread while this one holds the guard. The join comes before `during` is
    // read, so the two threads never touch it at the same time.
    std::thread([&] { during = tool.query_unless_busy(); }).join();
    EXPECT_FALSE(during);
  }
  // The guard is free again, so the query runs and its error comes back inside the optional. The
  // output has the free size, and the first field found missing is named.
  fail_fake({.tool = "rsrvrctl", .prefix = {"-q"}, .code = 0, .stdout_text = "Free MiB:\t1\n"});
  EXPECT_EQ(tool.query_unless_busy()->error().joined(),
            "rsrvrctl query output missing field: Allocated MiB");
  // A program that can't be started gives an error of its own, distinct from one that ran and
  // failed.
  EXPECT_THAT(ReservoirTool("/usr/lib/nonesuch").query_unless_busy()->error().joined(),
              ::testing::StartsWith("failed to spawn /usr/lib/nonesuch: "));
}

}  // namespace
}  // namespace corvel::cn_platform
