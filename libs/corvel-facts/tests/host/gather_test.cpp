/*
 * Runs `gather` from end to end against fake host tools whose answers come from named states. The
 * fixture writes the state of one full machine before each test; a test then overwrites single
 * states or arms faults, gathers, and checks the facts, the error or the tool calls. The call log
 * can hold earlier calls, so a test that looks at calls counts them before it gathers and compares
 * what came after. The last test leaves the fixture aside and runs real programs through `run`.
 */
#include "corvel-facts/gather.hpp"

#include <gmock/gmock.h>

#include "corvel-facts/error.hpp"
#include "support/standin.hpp"

namespace corvel_facts {
namespace {

using corvel::testing::fail_fake;
using corvel::testing::fake_calls;
using corvel::testing::set_fake_state;
using testing::ElementsAre;
using testing::HasSubstr;

// Opened once and shared, so the tests differ by the fake state and the faults, not by the runner.
const Runner RUNNER{corvel::open_host().value()};

// Drops the first `before` entries of the tool's log. `before` must be an earlier count for the
// same tool, as a larger number would erase past the end: with 5 calls counted before and 8 logged
// now, the last 3 come back.
std::vector<std::string> calls_since(std::string_view tool, size_t before) {
  auto calls = fake_calls(tool);
  calls.erase(calls.begin(), calls.begin() + static_cast<ptrdiff_t>(before));
  return calls;
}

// Both services are listed, each in a state other than online. Leaving one out would not do,
// because a service that is missing does not count as down.
const std::string_view SERVICES_DOWN = R"({
  "svc:/system/jarnvik/config:default": {"state": "offline"},
  "svc:/system/jarnvik/ostrik:default": {"state": "disabled"}})";

/// A machine of two disks in a mirrored zones pool, a boot pool on a third and a USB stick that
/// holds the installer.
class Gather : public testing::Test {
 protected:
  // Writes every state that a test below overwrites, the faults included, so that nothing carries
  // over from one test to the next.
  void SetUp() override {
    set_fake_state("faults", "[]");
    set_fake_state("sysinfo", R"({"Network Interfaces": {
        "e1000g0": {"MAC Address": "2:8:20:0:0:1", "ip4addr": "10.1.0.5", "Link Status": "up",
                    "NIC Names": ["admin"]},
        "e1000g1": {"MAC Address": "2:8:20:0:0:2", "Link Status": "up"}}})");
    // The link e1000g1 is down here but up in the sysinfo state, which lets a test see which of
    // the two sources decides.
    set_fake_state("phys", R"([{"link": "e1000g0", "speed": 10000},
                               {"link": "e1000g1", "state": "down", "speed": 0}])");
    set_fake_state("aggrs", R"({"aggr0": {"ports": ["e1000g1"]}})");
    // The USB stick has a file system on p1 alone, so its label is found only if p1 is tried after
    // s2.
    set_fake_state("disks", R"({
        "c1t5000CCA02A3B1234d0": {"size": 4000787030016, "serial": "ZC1"},
        "c1t1d0": {"size": 4000787030016},
        "c2t0d0": {"size": 256060514304, "ssd": true},
        "c3t0d0": {"size": 16008609792, "removable": true, "bus": "USB",
                   "fstyp": {"p1": "pcfs"}, "label": "VESPRIXBOOT"}})");
    // The boot pool names the slice c2t0d0s0, not the disk, so marking c2t0d0 depends on matching
    // slices to their disk.
    set_fake_state("pools", R"({
        "zones": {"vdevs": ["mirror", "c1t5000CCA02A3B1234d0", "c1t1d0"], "spares": [],
                  "props": {"bootfs": "zones/boot"}},
        "boot": {"vdevs": ["c2t0d0s0"], "spares": [], "props": {"bootfs": "boot/ROOT"}}})");
    set_fake_state("zones", "{}");
    set_fake_state("quarn", R"({"u1": {"alias": "corvel-fdb0", "brand": "joyent",
                                       "state": "running"}})");
    set_fake_state("services", "{}");
  }
};

// Joins the tools' answers for one machine. The server UUID, the CPU and memory figures and the
// pool size are not in the state that SetUp writes: the fake sysinfo fills in members which the
// state leaves out.
TEST_F(Gather, MergesWhatEveryToolReports) {
  const Facts facts = gather(RUNNER).value();

  EXPECT_EQ(facts.identity->server_uuid, "44454c4c-5000-1034-8053-b5c04f4d3232");
  EXPECT_EQ(facts.cpu->cores_per_socket, 8u);
  EXPECT_EQ(facts.memory_mib, 16384u);

  ASSERT_EQ(facts.nics.size(), 2u);
  EXPECT_EQ(facts.nics[0].speed_mbps, 10000u);
  EXPECT_EQ(facts.nics[0].tags, std::vector<std::string>{"admin"});
  // The state from dladm wins over the "up" that sysinfo gives for this link.
  EXPECT_EQ(facts.nics[1].link_up, false);
  EXPECT_EQ(facts.nics[1].aggregated_into, "aggr0");

  ASSERT_EQ(facts.pool->vdevs.size(), 1u);
  EXPECT_EQ(facts.pool->vdevs[0].devices,
            (std::vector<std::string>{"c1t5000CCA02A3B1234d0", "c1t1d0"}));
  EXPECT_EQ(facts.pool->size_bytes, uint64_t{1024} << 30);
  EXPECT_EQ(facts.pool->bootable, true);

  // Disks come in byte order of their names, so c1t1d0 precedes c1t5000CCA02A3B1234d0 ('1' sorts
  // before '5') although SetUp names it second. The indexes below rely on this.
  const auto& disks = facts.disks;
  ASSERT_EQ(disks.size(), 4u);
  EXPECT_EQ(disks[0].device, "c1t1d0");
  EXPECT_EQ(disks[0].pool_member, true);
  EXPECT_EQ(disks[1].serial, "ZC1");
  EXPECT_EQ(disks[1].wwn, "5000CCA02A3B1234");
  EXPECT_EQ(disks[2].pool_member, true);  // the boot pool's slice
  EXPECT_EQ(disks[2].boot_media, true);
  EXPECT_EQ(disks[3].boot_media, true);  // the installer's label, on p1
  // The two marks are independent: the label makes the stick boot media though no pool holds it.
  EXPECT_EQ(disks[3].pool_member, false);

  EXPECT_EQ(facts.incumbent->has_control_plane, true);
  EXPECT_EQ(facts.incumbent->zones[0].alias, "corvel-fdb0");
}

// The system pool is read first, then the list of pools, then the others. The list names zones
// too, but it is not read a second time.
TEST_F(Gather, RunsTheToolsInOrderWithTheirArguments) {
  const auto zpool = fake_calls("zpool").size(), fstyp = fake_calls("fstyp").size();
  gather(RUNNER).value();
  EXPECT_THAT(
      calls_since("zpool", zpool),
      ElementsAre(R"(["status", "zones"])", R"(["get", "-H", "-o", "value", "bootfs", "zones"])",
                  R"(["list", "-H", "-o", "name"])", R"(["status", "boot"])",
                  R"(["get", "-H", "-o", "value", "bootfs", "boot"])"));
  // A disk whose s2 slice shows nothing is asked again on p1.
  const auto labels = calls_since("fstyp", fstyp);
  // Four disks with two attempts each, as no disk has a label on s2. The disks are asked in name
  // order, so the last two calls belong to c3t0d0.
  EXPECT_EQ(labels.size(), 8u);
  EXPECT_EQ(labels[6], R"(["-v", "/dev/dsk/c3t0d0s2"])");
  EXPECT_EQ(labels[7], R"(["-v", "/dev/dsk/c3t0d0p1"])");
}

// With c3t0d0 as the sole disk, one logged call proves that a label on s2 ends the search.
TEST_F(Gather, AnS2LabelSparesTheP1Attempt) {
  set_fake_state("disks", R"({"c3t0d0": {"fstyp": {"s2": "pcfs"}, "label": "VESPRIXBOOT"}})");
  const auto fstyp = fake_calls("fstyp").size();
  EXPECT_EQ(gather(RUNNER).value().disks[0].boot_media, true);
  EXPECT_THAT(calls_since("fstyp", fstyp), ElementsAre(R"(["-v", "/dev/dsk/c3t0d0s2"])"));
}

TEST_F(Gather, WithoutAZpoolTheZonesAreNotAskedAndZonesIsStillThePoolName) {
  // The null takes away the pool name that the fake sysinfo would otherwise supply.
  set_fake_state("sysinfo", R"({"Zpool": null})");
  const auto quarn_before = fake_calls("quarn").size();
  const auto zpool_before = fake_calls("zpool").size();
  const Facts facts = gather(RUNNER).value();
  EXPECT_EQ(fake_calls("quarn").size(), quarn_before);
  EXPECT_FALSE(facts.pool);
  EXPECT_FALSE(facts.incumbent);

  // The pool named zones still gave the layout, and is not read again as another pool.
  EXPECT_EQ(facts.disks[0].pool_member, true);
  // The bootfs of zones is not asked for here, while that of the boot pool still is.
  EXPECT_THAT(
      calls_since("zpool", zpool_before),
      ElementsAre(R"(["status", "zones"])", R"(["list", "-H", "-o", "name"])",
                  R"(["status", "boot"])", R"(["get", "-H", "-o", "value", "bootfs", "boot"])"));
}

TEST_F(Gather, ToleratesWhatOnlyLeavesAFieldEmpty) {
  fail_fake({.tool = "dladm", .prefix = {"show-aggr"}});
  fail_fake({.tool = "diskinfo", .prefix = {"-HpP"}});
  fail_fake({.tool = "zpool", .prefix = {"get", "-H", "-o", "value", "bootfs", "zones"}});
  // Fails the s2 attempt once; the label must then come from p1, as a failed fstyp does not end
  // the search.
  fail_fake({.tool = "fstyp", .prefix = {"-v", "/dev/dsk/c3t0d0s2"}, .times = 1});
  set_fake_state("quarn", "{}");

  const Facts facts = gather(RUNNER).value();
  EXPECT_EQ(facts.nics[1].aggregated_into, std::nullopt);
  EXPECT_EQ(facts.disks[1].serial, std::nullopt);
  // Unset rather than false: the failed query leaves it unknown whether the pool boots.
  EXPECT_EQ(facts.pool->bootable, std::nullopt);
  EXPECT_EQ(facts.disks[3].boot_media, true);
  EXPECT_FALSE(facts.incumbent);  // an empty listing
}

TEST_F(Gather, AFailedPoolListingStopsOnlyWhenItSaysSomething) {
  fail_fake({.tool = "zpool", .prefix = {"list"}});
  // The fault prints nothing, so the listing counts as naming no other pools and the gathering
  // goes on.
  EXPECT_TRUE(gather(RUNNER));

  fail_fake({.tool = "zpool", .prefix = {"list"}, .code = 2, .stderr_text = "cannot list\n"});
  const auto failed = gather(RUNNER);
  ASSERT_FALSE(failed);
  // The tool's text is trimmed in this message, so its closing line feed is gone.
  EXPECT_EQ(failed.error().message(),
            "/usr/sbin/zpool list -H -o name exited with exit status: 2: zpool list failed: "
            "cannot list");
}

// The pool was listed, so a failed status is an error and not an empty layout. The message keeps
// the tool's text as printed, with the leading blanks and the line feed.
TEST_F(Gather, AnotherPoolThatCannotBeReadFailsTheGathering) {
  fail_fake({.tool = "zpool", .prefix = {"status", "boot"}, .stderr_text = "  i/o error\n"});
  const auto failed = gather(RUNNER);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "/usr/sbin/zpool status boot exited with exit status: 1:   "
            "i/o error\n");
  ASSERT_TRUE(failed.error().find<GatherError>());
}

// Covers tools that fail and tools that exit with 0 but print something unreadable. Only the start
// of each message is compared, as the JSON reader's own words may follow. With no arguments to
// print, "sysinfo" is followed by two blanks.
TEST_F(Gather, FailsOnTheToolsItCannotDoWithout) {
  const struct {
    corvel::testing::FakeFault fault;
    std::string_view message;
  } cases[] = {
      {{.tool = "sysinfo", .prefix = {}, .code = 3, .stderr_text = "no smbios"},
       "/usr/bin/sysinfo  exited with exit status: 3: no smbios"},
      {{.tool = "sysinfo", .prefix = {}, .code = 0, .stdout_text = "{\"a\":"},
       "parsing sysinfo output: "},
      {{.tool = "dladm", .prefix = {"show-phys"}}, "/usr/sbin/dladm show-phys exited with"},
      {{.tool = "diskinfo", .prefix = {}, .code = 0, .stdout_text = "H\nSCSI c1 A B 3 TiB no no\n"},
       "parsing diskinfo output: unexpected size unit \"TiB\""},
      {{.tool = "quarn", .prefix = {"lookup"}, .code = 0, .stdout_text = "{}"},
       "parsing quarn output: "},
      {{.tool = "quarn", .prefix = {"lookup"}, .stderr_text = "ostrik is down"},
       "/usr/sbin/quarn lookup -j exited with exit status: 1: ostrik is down"},
  };
  for (const auto& c : cases) {
    fail_fake(c.fault);
    const auto failed = gather(RUNNER);
    ASSERT_FALSE(failed) << c.message;
    EXPECT_THAT(failed.error().message(), testing::StartsWith(c.message));
    // Disarms this case's fault, so that the next case fails on its own tool.
    set_fake_state("faults", "[]");
  }
}

// The zone listing may fail without failing the gathering when the string "true" marks a headnode
// and both services are down. The incumbent then exists with no zones, an unset control plane flag
// and the reason.
TEST_F(Gather, OnTheInstallerMediaTheZonesAreUnobservable) {
  set_fake_state("sysinfo", R"({"Boot Parameters": {"headnode": "true"}})");
  set_fake_state("services", SERVICES_DOWN);
  fail_fake({.tool = "quarn", .prefix = {"lookup"}, .stderr_text = "ostrik is down"});
  const Facts facts = gather(RUNNER).value();
  ASSERT_TRUE(facts.incumbent);
  EXPECT_TRUE(facts.incumbent->zones.empty());
  EXPECT_EQ(facts.incumbent->has_control_plane, std::nullopt);
  EXPECT_THAT(facts.incumbent->zones_unobservable,
              testing::Optional(HasSubstr("booted from the installer media")));

  // The boolean true, or the daemon online, leaves the listing's failure standing.
  set_fake_state("sysinfo", R"({"Boot Parameters": {"headnode": true}})");
  fail_fake({.tool = "quarn", .prefix = {"lookup"}, .stderr_text = "ostrik is down"});
  EXPECT_THAT(gather(RUNNER).error().message(), HasSubstr("ostrik is down"));

  // The headnode string is valid again, so the online service alone is what makes the failure
  // stand.
  set_fake_state("sysinfo", R"({"Boot Parameters": {"headnode": "true"}})");
  set_fake_state("services", R"({
    "svc:/system/jarnvik/config:default": {"state": "offline"},
    "svc:/system/jarnvik/ostrik:default": {"state": "online"}})");
  fail_fake({.tool = "quarn", .prefix = {"lookup"}, .stderr_text = "ostrik is down"});
  EXPECT_THAT(gather(RUNNER).error().message(), HasSubstr("ostrik is down"));
}

// The message names just the command; the system's error is a cause further down, which
// `is_os_error` finds and `joined` prints.
TEST(Run, NamesAToolThatCannotStartWithTheSystemsError) {
  const auto failed = run(RUNNER, "/usr/sbin/nonesuch", {"-x"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "running /usr/sbin/nonesuch -x");
  EXPECT_TRUE(corvel::is_os_error(failed.error(), ENOENT));
  EXPECT_THAT(failed.error().joined(), HasSubstr("running /usr/sbin/nonesuch -x: No such file"));
  // Output comes back untrimmed, with its leading blank and line feed. The shell's printf turns
  // the escaped n into that line feed.
  EXPECT_EQ(run(RUNNER, "/bin/sh", {"-c", "printf ' out\\n'"}).value(), " out\n");
}

}  // namespace
}  // namespace corvel_facts
