// A status collection from the stand-in's fake host tools.
#include "corveld-cn-platform/cn_status/collector.hpp"

#include <gmock/gmock.h>

#include "corvel-base/log.hpp"
#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "pool_stats_driver.hpp"
#include "support/standin.hpp"

namespace corvel::cn_platform {
namespace {

using corvel::testing::fail_fake;
using corvel::testing::fake_calls;
using corvel::testing::set_fake_state;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Ties the fakes together: the VM's record, its zonepath and its dataset all carry this UUID.
const std::string VM = "0b5ae0a2-7d48-4dc4-a4ad-1d7e8bd8b5f2";

// Seeds the fake tools with one disk, one pool on it, one VM with a snapshot, and a reservoir. The
// figures differ from each other so that a mixed-up field shows in the checks below.
void a_node() {
  set_fake_state("disks", R"({"c1t0d0": {"size": 1000, "serial": "S1"}})");
  set_fake_state("pools", R"({"zones": {"vdevs": ["c1t0d0"], "spares": [], "props": {},
                                        "size": 1000, "allocated": 400}})");
  set_fake_state("datasets", fmt::format(R"({{
      "zones": {{"type": "filesystem", "props": {{"used": "400"}}}},
      "zones/{0}": {{"type": "filesystem", "props": {{"used": "100", "quota": "1000"}}}},
      "zones/{0}@snap": {{"type": "snapshot", "props": {{"used": "7"}}}}}})",
                                         VM));
  // Two things here must not reach the document: the metadata key "secret", and the whole entry
  // marked do_not_inventory.
  set_fake_state("quarn", fmt::format(R"({{"{0}": {{"alias": "web", "brand": "joyent",
      "zonepath": "/zones/{0}", "internal_metadata": {{"corveld:role": "db", "secret": "x"}}}},
      "hidden": {{"do_not_inventory": true}}}})",
                                      VM));
  set_fake_state("reservoir", R"({"free": 1, "allocated": 2, "transient": 3, "limit": 4})");
}

// Builds a collector on the real tool classes, which run the fake programs; the clock and the pool
// stats are what a test steers. The outer std::move takes the result out of the temporary before
// it ends with the return statement.
StatusCollector collector(ManualClock& clock, PoolStatsReader stats) {
  return std::move(StatusCollector(std::make_shared<QuarnTool>(), std::make_shared<ZfsTool>(),
                                   std::make_shared<KstatTool>(), std::make_shared<ReservoirTool>(),
                                   DiskUsageSampler(std::make_shared<ZfsTool>(),
                                                    std::make_shared<UuidNamedImageFilter>()),
                                   std::move(stats))
                       .with_clock(clock));
}

// Lists the keys in the order the object holds them, so ElementsAre checks the sorting as well as
// the names. The document must be an object, as the pointer is not tested.
std::vector<std::string> keys(const record::Value& document) {
  std::vector<std::string> names;
  for (const auto& [key, value] : *document.as_object()) names.push_back(key);
  return names;
}

TEST(StatusCollector, GathersEverySectionFromTheHostWithItsKeysSortedAtEveryDepth) {
  a_node();
  // This Unix time is midnight UTC on 1 January 2026, the text expected for vms_at below.
  ManualClock clock(Time::from_unix(1'767'225'600));
  const ZfsTool zfs;
  // The driver reads pool stats through the fake zfs and zpool tools. Its round has to be run
  // before collect(), because the collector takes zpoolStatus from the snapshot its reader holds
  // and does not ask for a new one.
  testing::PoolStatsDriver driver(zfs, clock, {.of = {10s, 10s, 10s, 10s}},
                                  [](auto, const auto&, const auto& wait_for_end) {
                                    wait_for_end();
                                    return true;
                                  });
  driver.round();
  const auto document = collector(clock, driver.reader()).collect();

  EXPECT_THAT(keys(document), ElementsAre("boot_time", "diskinfo", "disks", "meminfo", "reservoir",
                                          "timestamp", "vms", "vms_at", "zfsSnapshotSummary",
                                          "zpoolDevices", "zpoolHealth", "zpoolStatus"));
  EXPECT_EQ(document["boot_time"].as_string(), "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(document["vms_at"].as_string(), "2026-01-01T00:00:00+00:00");
  // Of the internal metadata only the key with the "corveld:" prefix is left. The zonepath is
  // asked of quarn, as the last check on its arguments shows, but is not written out.
  EXPECT_EQ(record::to_json(document["vms"]),
            fmt::format(R"({{"{0}":{{"alias":"web","brand":"joyent",)"
                        R"("internal_metadata":{{"corveld:role":"db"}},"uuid":"{0}"}}}})",
                        VM));
  // The pool has 1000 bytes with 400 allocated, which leaves 600.
  EXPECT_EQ(record::to_json(document["zpoolStatus"]),
            R"({"zones":{"bytes_available":600,"bytes_used":400}})");
  EXPECT_EQ(document["zpoolHealth"]["zones"]["devices"].as_array()->size(), 2u);
  EXPECT_EQ(document["zpoolDevices"]["zones"].as_array()->size(), 2u);
  // The disk itself does not say where it belongs; the pool comes from matching its device name
  // with the vdevs of "zones".
  EXPECT_EQ(document["disks"].as_array()->at(0)["pool"].as_string(), "zones");
  // Of the three datasets just the one with "@snap" is a snapshot.
  EXPECT_EQ(document["zfsSnapshotSummary"]["count"].as_u64(), 1u);
  EXPECT_EQ(document["diskinfo"]["zone_quota_bytes"].as_u64(), 1000u);
  EXPECT_EQ(document["reservoir"]["transient_alloc_mib"].as_u64(), 3u);
  EXPECT_EQ(document["meminfo"]["arcsize_bytes"].as_u64(), 1'073'741'824u);
  EXPECT_THAT(fake_calls("quarn").back(), HasSubstr(R"("-o", "alias,autoboot,)"));
  EXPECT_THAT(fake_calls("quarn").back(),
              HasSubstr(R"(,uuid,zone_state,zoneid,zonename,zonepath"])"));

  // jq keeps the order of the keys it reads unless told to sort them: sorting changes nothing.
  const auto jq = [&](std::vector<std::string> argv) {
    // The program goes first, so callers pass nothing but options and the filter.
    argv.insert(argv.begin(), "/usr/bin/jq");
    return run_process(
               {.argv = std::move(argv), .input = record::to_json(document), .timeout = 60s})
        ->out;
  };
  EXPECT_EQ(jq({"-S", "-c", "."}), jq({"-c", "."}));
  EXPECT_THAT(jq({"-c", "."}), HasSubstr(R"({"busy_pct":0,"device":"c1t0d0",)"));
}

TEST(StatusCollector, AFailingProbeLeavesOnlyItsSectionOut) {
  a_node();
  ManualClock clock(Time::from_unix(1'767'225'600));
  // The failure starts at the same moment as the snapshot, so after the sleep both the data and
  // the failure are 51 s old against an interval of 10 s.
  PoolStatsChannel channel(std::make_shared<PoolSnapshot>(PoolSnapshot::make(
      clock, 10s, {}, CommandFailure{.error = "zpool down", .since = clock.now()})));
  clock.sleep(51s);  // stale, and failing
  for (const auto* tool : {"quarn", "zpool", "diskinfo", "kstat", "rsrvrctl", "sysinfo"}) {
    fail_fake({.tool = tool, .stderr_text = "down\n"});
  }
  // Two failures, since two sections run zfs: one is used up by the snapshot summary and the other
  // by the disk usage, as the two messages below show.
  fail_fake({.tool = "zfs", .times = 2, .stderr_text = "down\n"});
  ::setenv("CORVEL_TEST_LOG", "corveld_cn_platform=debug", 1);
  // Reads the level from the variable, so it has to come after setenv.
  init_logging("CORVEL_TEST_LOG", "off");
  ::testing::internal::CaptureStderr();
  const auto document = collector(clock, channel.reader()).collect();
  const auto log = ::testing::internal::GetCapturedStderr();
  init_logging("CORVEL_TEST_LOG_UNSET", "off");
  set_fake_state("faults", "[]");  // what a probe left unasked stays out of the next test

  // Compared with a full collection, boot_time, disks, diskinfo, meminfo, reservoir and
  // zfsSnapshotSummary are gone, and so is zpoolStatus. The sections zpoolDevices and zpoolHealth
  // stay although the detail failed, and zpoolStatsFailures appears because the snapshot carries a
  // failure.
  EXPECT_THAT(keys(document), ElementsAre("timestamp", "vms", "vms_at", "zpoolDevices",
                                          "zpoolHealth", "zpoolStatsFailures"));
  // A failed VM list is written as an empty object, not left out, so readers cannot tell it from a
  // node without VMs by this key.
  EXPECT_EQ(record::to_json(document["vms"]), "{}");
  // A failure is logged and the collection goes on: that the last message is there as well as the
  // first shows that no probe ended it early.
  for (const auto* event :
       {"failed to collect VM list error=\"quarn exited with status exit status: 1: down\n",
        "failed to collect zpool status error=\"pool stats snapshot is stale\"",
        "failed to collect zpool detail error=\"/sbin/zpool exited with status",
        "failed to collect snapshot summary error=\"/sbin/zfs exited",
        "failed to collect memory info error=\"/usr/bin/kstat exited",
        "failed to query reservoir error=\"/usr/lib/rsrvrctl exited",
        "failed to collect disk usage error=\"zfs tooling failed: /sbin/zfs exited",
        "failed to read sysinfo error=\"/usr/bin/sysinfo exited with status exit status: 1: "
        "down\n"}) {
    EXPECT_THAT(log, HasSubstr(event));
  }
}

TEST(LiveSysinfo, ReadsTheHostsDocumentOrSaysWhyNot) {
  EXPECT_EQ(LiveSysinfo().read().value().uuid()->to_string(),
            "44454c4c-5000-1034-8053-b5c04f4d3232");
  // Each fault set here is meant for the one read that follows it. "null" is valid JSON, so the
  // read succeeds with a null document.
  fail_fake({.tool = "sysinfo", .code = 0, .stdout_text = "null"});
  EXPECT_TRUE(LiveSysinfo().read().value().document().is_null());
  // An exit code of 0 is not enough: empty output is no JSON and gives a parse error.
  fail_fake({.tool = "sysinfo", .code = 0});
  EXPECT_THAT(LiveSysinfo().read().error().joined(), HasSubstr("failed to parse sysinfo JSON"));
  EXPECT_THAT(LiveSysinfo("/usr/bin/nonesuch").read().error().joined(),
              ::testing::StartsWith("failed to spawn /usr/bin/nonesuch: "));
  // load() drops the reason and gives nothing where read() gives the error.
  EXPECT_EQ(LiveSysinfo("/usr/bin/nonesuch").load(), std::nullopt);
}

}  // namespace
}  // namespace corvel::cn_platform
