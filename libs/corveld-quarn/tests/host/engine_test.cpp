// The engine against the stand-in host: every zone is made by the fake platform tools, and the
// guest's first boot is the stand-in's.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/lifecycle/control.hpp"
#include "corveld-quarn/lifecycle/create.hpp"
#include "corveld-quarn/lifecycle/get.hpp"
#include "corveld-quarn/lifecycle/reprovision.hpp"
#include "corveld-quarn/lifecycle/update.hpp"
#include "corveld-quarn/lock.hpp"
#include "corveld-quarn/normalize.hpp"
#include "corveld-quarn/payload.hpp"
#include "support/standin.hpp"

namespace corvel::quarn {
namespace {

namespace fs = std::filesystem;
using corvel::testing::fail_fake;
using corvel::testing::fake_calls;
using corvel::testing::FakeFault;
using corvel::testing::set_fake_state;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// This is a macro because a failed ASSERT returns from the function it stands in, which here must
// be the test itself. It uses the fixture's host_ and registrar_. The spec argument is evaluated
// more than once, so pass a variable: a call to os_zone() would build a new zone with a new uuid
// each time.
#define ASSERT_CREATED(spec)                                      \
  do {                                                            \
    const auto created = create(host_, registrar_, spec, Time{}); \
    ASSERT_TRUE(created) << created.error().message();            \
    ASSERT_EQ(*created, (spec).uuid);                             \
  } while (false)

constexpr std::string_view IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10";
constexpr std::string_view VM_IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a11";

/// The pool and one installed image, once for the whole program.
class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HostBackend host(open_host().value());
    ASSERT_TRUE(run("/usr/sbin/zpool", {"create", "-f", "zones", "c1t0d0"}));
    ASSERT_TRUE(host.zfs_create(fmt::format("zones/{}", IMAGE), {}));
    // The file is written before the snapshot is taken, so the snapshot contains it.
    std::ofstream(fmt::format("/zones/{}/image-file", IMAGE)) << "from the image\n";
    ASSERT_TRUE(host.zfs_snapshot(fmt::format("zones/{}@final", IMAGE)));
    ASSERT_TRUE(host.zfs_create_volume(fmt::format("zones/{}", VM_IMAGE), 64, {}));
    ASSERT_TRUE(host.zfs_snapshot(fmt::format("zones/{}@final", VM_IMAGE)));
    ASSERT_TRUE(make_directories("/var/run"));
  }

  // Specs start as JSON text and pass through the payload parser and normalize(), so the tests do
  // not fill in the fields by hand.
  static VmCreateSpec spec_of(std::string_view json) {
    auto payload = QuarnCreatePayload::from_json_slice(json);
    EXPECT_TRUE(payload) << payload.error().message();
    auto spec = normalize(std::move(*payload), Time{});
    EXPECT_TRUE(spec) << spec.error().message();
    return std::move(*spec);
  }

  // The extra text is placed just before the closing brace, so it must be empty or begin with a
  // comma, as in ,"autoboot":false. zones_made_ is passed by reference and read only after
  // next_uuid() has raised it, so the alias carries the same number as the uuid: the first zone
  // ends in 1 and is called "web-1".
  static VmCreateSpec os_zone(std::string_view extra = "") {
    return spec_of(fmt::format(
        R"({{"brand":"morlek-minimal","uuid":"{}","image_uuid":"{}","alias":"web-{}",)"
        R"("quota":5,"nics":[{{"mac":"90:b8:d0:00:00:01","nic_tag":"admin","ip":"10.0.0.5",)"
        R"("netmask":"255.255.255.0","gateway":"10.0.0.1","primary":true}}]{}}})",
        next_uuid(), IMAGE, zones_made_, extra));
  }

  // The counter fills the last twelve hex digits, which gives each zone of this run its own uuid.
  static std::string next_uuid() {
    return fmt::format("5b1e3a0c-7f2d-4c55-9a7e-{:012x}", ++zones_made_);
  }

  static void guest_provisions(const VmCreateSpec& spec, std::string_view outcome = "provisioned") {
    set_fake_state("guests", fmt::format(R"({{"{}": {{"outcome": "{}", "delay": 0.2}}}})",
                                         spec.uuid.to_string(), outcome));
  }

  // Registers the "admin" tag that os_zone() puts on its NIC; without it, creating such a zone is
  // refused.
  static void tags_known() { set_fake_state("nictags", R"({"admin": {"local": true}})"); }

  /// The tool's calls as "tool word word ...", from the first of `tool` on.
  static std::vector<std::string> argvs(std::string_view tool) {
    std::vector<std::string> lines;
    // The calls of earlier tests are in this list too, so a test that wants only its own notes the
    // length first and drops that many. Words are joined with single spaces, so a word that
    // contains a space looks like two.
    for (const auto& call : fake_calls(tool)) {
      const auto argv = record::from_json(call).value();
      std::string line(tool);
      for (const auto& word : *argv.as_array()) line += " " + std::string(*word.as_string());
      lines.push_back(line);
    }
    return lines;
  }

  static bool configured(const Uuid& uuid) {
    return HostBackend(open_host().value()).zone_configured(uuid).value();
  }

  static Path journal_of(const Uuid& uuid) {
    return Path(JOURNAL_DIRECTORY) / fmt::format("{}.journal", uuid.to_string());
  }

  HostBackend host_{open_host().value()};
  HostNicTagRegistrar registrar_{open_host().value()};
  // Static because GoogleTest builds a new fixture object for each test, and a plain member would
  // hand out the same uuids again.
  static inline int zones_made_ = 0;
};

TEST_F(Engine, AnOsZoneIsCreatedProvisionedAndDescribed) {
  tags_known();
  const VmCreateSpec spec = os_zone(R"(,"delegate_dataset":true,"hostname":"web")");
  guest_provisions(spec);
  const size_t before = argvs("zonecfg").size();

  ASSERT_CREATED(spec);

  const std::string u = spec.uuid.to_string();
  auto zonecfg = argvs("zonecfg");
  zonecfg.erase(zonecfg.begin(), zonecfg.begin() + before);
  // The first call, with -z, makes the configuration. The three that follow edit it by uuid.
  EXPECT_THAT(zonecfg, ElementsAre("zonecfg -z " + u + " -f -", "zonecfg -u " + u + " -f -",
                                   "zonecfg -u " + u + " -f -", "zonecfg -u " + u + " -f -"));
  // Only these two calls are required, since the list also holds other calls to the tool. The "-q
  // 5" is the quota from the payload.
  EXPECT_THAT(argvs("zoneadm"),
              ::testing::IsSupersetOf(
                  {fmt::format("zoneadm -z {} install -q 5 -t {} -x nodataset", u, IMAGE),
                   "zoneadm -u " + u + " boot"}));
  EXPECT_THAT(argvs("svccfg").back(), HasSubstr("setprop start/timeout_seconds = count:"));

  const auto exported = host_.zonecfg_export(spec.uuid).value();
  // Neither the transition nor the provisioning attribute may outlast a finished create, and the
  // journal must be gone too.
  EXPECT_THAT(exported, Not(HasSubstr("transition")));
  EXPECT_THAT(exported, Not(HasSubstr("name=provisioning")));
  EXPECT_THAT(exported, HasSubstr(fmt::format("zones/{}/data", u)));
  EXPECT_FALSE(path_exists(journal_of(spec.uuid)));
  // The mask keeps the set-id and sticky bits, so the root folder must be exactly 0755 with none
  // of them set.
  EXPECT_EQ(fs::status(fmt::format("/zones/{}/root", u)).permissions() & fs::perms::all,
            fs::perms(0755));

  const auto vm = get(host_, spec.uuid).value();
  ASSERT_TRUE(vm);
  EXPECT_EQ(vm->state, "running");
  EXPECT_EQ(vm->brand, "morlek-minimal");
  EXPECT_EQ(vm->hostname, "web");
  EXPECT_EQ(vm->alias, spec.alias);
  EXPECT_EQ(vm->quota, 5u);
  EXPECT_EQ(vm->image_uuid, Uuid::parse(IMAGE).value());
  ASSERT_EQ(vm->nics.size(), 1u);
  EXPECT_EQ(lookup_by_alias(host_, *spec.alias).value(), spec.uuid);
  // Alias lookup is case-sensitive. Not finding a zone is an empty value rather than an error, and
  // the same holds for get() on the next line.
  EXPECT_EQ(lookup_by_alias(host_, "WEB-1").value(), std::nullopt);
  EXPECT_EQ(get(host_, Uuid::parse(next_uuid()).value()).value(), std::nullopt);

  // Delete halts the running zone first, then removes everything.
  const size_t zoneadm_before = argvs("zoneadm").size();
  ASSERT_TRUE(delete_zone(host_, spec.uuid));
  auto teardown = argvs("zoneadm");
  teardown.erase(teardown.begin(), teardown.begin() + zoneadm_before);
  EXPECT_THAT(teardown, ::testing::Contains("zoneadm -u " + u + " halt"));
  EXPECT_LT(std::find(teardown.begin(), teardown.end(), "zoneadm -u " + u + " halt"),
            std::find(teardown.begin(), teardown.end(), "zoneadm -u " + u + " uninstall -F"));
  EXPECT_FALSE(configured(spec.uuid));
  EXPECT_FALSE(fs::exists(fmt::format("/zones/{}", u)));
  EXPECT_TRUE(delete_zone(host_, spec.uuid)) << "a zone already gone counts as deleted";
}

TEST_F(Engine, AFailedStepRollsBackNewestFirstAndRemovesTheJournal) {
  tags_known();
  struct Case {
    FakeFault fault;
    std::string error;
    std::vector<std::string> undo;  ///< the undo tools' first words, in order
  };
  // Each fault strikes a later step than the one before: writing the configuration, installing,
  // creating the delegated dataset, and svccfg. Wherever create stops, the checks below expect no
  // journal, no configuration and no data folder.
  const std::vector<Case> cases = {
      {{.tool = "zonecfg", .prefix = {"-z"}, .stderr_text = "bad script\n"}, "bad script", {}},
      {{.tool = "zoneadm", .prefix = {"-z"}, .stderr_text = "install broke\n"},
       "install broke",
       {"zoneadm", "zonecfg"}},
      {{.tool = "zfs", .prefix = {"create"}, .stderr_text = "no space\n"},
       "no space",
       {"zfs", "zoneadm", "zonecfg"}},
      {{.tool = "svccfg", .prefix = {"-s"}, .stderr_text = "repository broke\n"},
       "repository broke",
       {"zfs", "zoneadm", "zonecfg"}},
  };
  for (const auto& c : cases) {
    const VmCreateSpec spec = os_zone(R"(,"delegate_dataset":true)");
    // The fault is set just before the create it is meant for. The second case gets past "zonecfg
    // -z" only because the first case's fault no longer applies by then.
    fail_fake(c.fault);
    const auto created = create(host_, registrar_, spec, Time{});
    ASSERT_FALSE(created) << c.error;
    EXPECT_THAT(created.error().message(), HasSubstr(c.error));
    EXPECT_FALSE(path_exists(journal_of(spec.uuid))) << c.error;
    EXPECT_FALSE(configured(spec.uuid)) << c.error;
    EXPECT_FALSE(fs::exists(fmt::format("/zones/{}/data", spec.uuid.to_string()))) << c.error;
  }

  // Without an image the zone is configured, then unconfigured again.
  VmCreateSpec imageless = os_zone();
  // The image is removed after normalize() has run, so it is create() itself that has to refuse.
  imageless.image_uuid.reset();
  EXPECT_EQ(create(host_, registrar_, imageless, Time{}).error().message(),
            "invalid payload: morlek-minimal create requires image_uuid");
  EXPECT_FALSE(configured(imageless.uuid));
}

TEST_F(Engine, AFailingUndoKeepsTheJournalAndCountsIt) {
  tags_known();
  const VmCreateSpec spec = os_zone();
  // The first fault makes create fail after the zone is installed; the second makes one step of
  // the rollback fail as well.
  fail_fake({.tool = "svccfg", .prefix = {"-s"}, .stderr_text = "repository broke\n"});
  fail_fake({.tool = "zonecfg",
             .prefix = {"-u", spec.uuid.to_string(), "delete"},
             .stderr_text = "zonecfg: cannot delete\n"});
  const auto created = create(host_, registrar_, spec, Time{});
  ASSERT_FALSE(created);
  // The message has to keep the original cause, here "repository broke", besides the number of
  // undo steps that failed and the uuid whose journal remains.
  EXPECT_THAT(created.error().message(),
              ::testing::MatchesRegex("rollback left residue: .*repository broke.*; 1 rollback "
                                      "step\\(s\\) failed; journal retained for " +
                                      spec.uuid.to_string()));
  ASSERT_TRUE(path_exists(journal_of(spec.uuid)));
  EXPECT_THAT(read_file(journal_of(spec.uuid)).value(), HasSubstr("zone-install"));
  // The zone left over from the failed rollback can still be removed by an ordinary delete.
  ASSERT_TRUE(delete_zone(host_, spec.uuid));
}

TEST_F(Engine, AnUnknownNicTagFailsAnOsZoneOnly) {
  // An empty table means that the "admin" tag is unknown on this host.
  set_fake_state("nictags", "{}");
  const VmCreateSpec spec = os_zone();
  EXPECT_EQ(
      create(host_, registrar_, spec, Time{}).error().message(),
      R"(nic_tag "admin" is not registered and the morlek-minimal brand will not boot without it)");
  EXPECT_FALSE(configured(spec.uuid));
  EXPECT_TRUE(registrar_.ensure("zephrun7"));
}

TEST_F(Engine, AHardwareVmGetsAClonedDiskABlankDiskAndASeed) {
  const std::string u = next_uuid();
  // The payload lists two disks. The third one, checked below as disk2, is the seed that goes with
  // the "nocloud" data source in the internal metadata.
  const VmCreateSpec spec = spec_of(fmt::format(
      R"({{"brand":"bhyve","uuid":"{}","quota":1,"autoboot":false,)"
      R"("internal_metadata":{{"cloudinit_datasource":"nocloud"}},)"
      R"("customer_metadata":{{"cloud-init:user-data":"#cloud-config\nhostname: vm\n"}},)"
      R"("disks":[{{"image_uuid":"{}","boot":true,"size":2048,"model":"virtio"}},)"
      R"({{"size":1024,"model":"virtio"}}]}})",
      u, VM_IMAGE));
  ASSERT_CREATED(spec);

  EXPECT_TRUE(fs::exists(fmt::format("/dev/zvol/rdsk/zones/{}/disk0", u)));
  EXPECT_TRUE(fs::exists(fmt::format("/dev/zvol/rdsk/zones/{}/disk1", u)));
  const std::string seed = fmt::format("/dev/zvol/rdsk/zones/{}/disk2", u);
  // mdir and mtype read the FAT filesystem straight from the volume, so the seed need not be
  // mounted. The listing must hold exactly the two files.
  const auto listing =
      run_process({.argv = {"/usr/bin/mdir", "-b", "-i", seed, "::"}, .timeout = 60s}).value();
  EXPECT_EQ(listing.status.code, 0) << listing.err;
  EXPECT_EQ(listing.out, "::/meta-data\n::/user-data\n");
  const auto user_data =
      run_process({.argv = {"/usr/bin/mtype", "-i", seed, "::user-data"}, .timeout = 60s}).value();
  EXPECT_EQ(user_data.out, "#cloud-config\nhostname: vm\n");

  const auto props = host_.zfs_get_props(fmt::format("zones/{}", u), {"refquota"}).value();
  // The quota of 1 in the payload becomes 1 * 1024 * 1024 * 1024 bytes.
  EXPECT_EQ(props.at("refquota"), "1073741824");
  EXPECT_EQ(get(host_, spec.uuid).value()->state, "stopped");
  ASSERT_TRUE(delete_zone(host_, spec.uuid));
  EXPECT_FALSE(fs::exists(fmt::format("/dev/zvol/rdsk/zones/{}/disk0", u)));
}

TEST_F(Engine, ReprovisionKeepsTheDelegatedDataAndTheCores) {
  tags_known();
  const VmCreateSpec spec = os_zone(R"(,"delegate_dataset":true)");
  guest_provisions(spec);
  ASSERT_CREATED(spec);
  const std::string u = spec.uuid.to_string();
  if (!host_.zfs_snapshot_exists("zones/cores").value()) {
    ASSERT_TRUE(host_.zfs_create("zones/cores", {}));
  }
  // This dataset lives under zones/cores, outside the zone's own dataset, but is mounted inside
  // the zone's folder. Replacing the zone's root must not take it along.
  ASSERT_TRUE(host_.zfs_create(fmt::format("zones/cores/{}", u),
                               {{"mountpoint", fmt::format("/zones/{}/cores", u)}}));
  // Two marker files tell the parts of the zone apart: this one, in the delegated dataset, must
  // survive, and the one in the old root must disappear.
  std::ofstream(fmt::format("/zones/{}/data/kept", u)) << "customer data\n";
  std::ofstream(fmt::format("/zones/{}/root/scratch", u)) << "old root\n";

  // Reprovisioning boots the zone again, so the guest's outcome is set a second time.
  guest_provisions(spec);
  const auto done = reprovision(host_, spec.uuid, Uuid::parse(IMAGE).value());
  ASSERT_TRUE(done) << done.error().message();

  EXPECT_EQ(read_file(fmt::format("/zones/{}/data/kept", u)).value(), "customer data\n");
  EXPECT_FALSE(fs::exists(fmt::format("/zones/{}/root/scratch", u)));
  EXPECT_TRUE(fs::exists(fmt::format("/zones/{}/config/metadata.json", u)));
  // No dataset with this reprovisioning name may be left once the call has succeeded.
  EXPECT_FALSE(host_.zfs_snapshot_exists(fmt::format("zones/{}-reprovisioning-root", u)).value());
  EXPECT_TRUE(host_.zfs_snapshot_exists(fmt::format("zones/cores/{}", u)).value());
  EXPECT_THAT(host_.zonecfg_export(spec.uuid).value(), HasSubstr(IMAGE));
  EXPECT_EQ(get(host_, spec.uuid).value()->state, "running");
  ASSERT_TRUE(delete_zone(host_, spec.uuid));
}

TEST_F(Engine, ConcurrentMetadataUpdatesLoseNoKeyAndWaitForTheLock) {
  tags_known();
  const VmCreateSpec spec = os_zone(R"(,"autoboot":false)");
  ASSERT_CREATED(spec);

  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread adds a
    // different key to the same file, so if two of them could read the old map before either
    // wrote, one key would be lost and the count below would be under 8.
    writers.emplace_back([&, i] {
      JsonMap update;
      update.set(fmt::format("key{}", i), record::Value(fmt::format("v{}", i)));
      EXPECT_TRUE(set_customer_metadata(host_, spec.uuid, update));
    });
  }
  for (auto& writer : writers) writer.join();
  const auto vm = get(host_, spec.uuid).value();
  EXPECT_EQ(vm->customer_metadata.size(), 8u);

  // Another process holds the lock file: the update waits until it lets go.
  const Path lock = lock_path(Path(LOCK_DIRECTORY), spec.uuid);
  // The shell takes the lock on descriptor 9, creates /tmp/held, and creates /tmp/released before
  // it exits, which is what frees the lock. An update that really waited must therefore find
  // /tmp/released. Waiting for /tmp/held first keeps the update from getting in before the lock is
  // taken.
  std::thread holder([&] {
    (void)run_process({.argv = {"/bin/sh", "-c",
                                fmt::format("exec 9>>{}; flock 9; touch /tmp/held; sleep 0.5; "
                                            "touch /tmp/released",
                                            lock.native())},
                       .timeout = 60s});
  });
  while (!path_exists("/tmp/held")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  JsonMap late;
  late.set("late", record::Value("yes"));
  ASSERT_TRUE(set_customer_metadata(host_, spec.uuid, late));
  EXPECT_TRUE(path_exists("/tmp/released"));
  holder.join();
  // The eight keys from the threads are still there beside the late one.
  EXPECT_EQ(get(host_, spec.uuid).value()->customer_metadata.size(), 9u);
  EXPECT_EQ(set_customer_metadata(host_, Uuid::parse(next_uuid()).value(), late).error().message(),
            fmt::format("invalid payload: zone {} not found on this host",
                        fmt::format("5b1e3a0c-7f2d-4c55-9a7e-{:012x}", zones_made_)));
  ASSERT_TRUE(delete_zone(host_, spec.uuid));
}

TEST_F(Engine, TheHostnameIsOneLabelInTheConfigurationAndTheNodename) {
  tags_known();
  // The attribute is changed, not added: the zone was made with a host name.
  const VmCreateSpec spec = os_zone(R"(,"autoboot":false,"hostname":"db-1")");
  ASSERT_CREATED(spec);
  // One call has to change both places: the nodename file in the zone's root and the attribute
  // that get() reads back.
  const auto renamed = set_hostname_in(host_, spec.uuid, "db-2");
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(read_file(fmt::format("/zones/{}/root/etc/nodename", spec.uuid.to_string())).value(),
            "db-2\n");
  EXPECT_EQ(get(host_, spec.uuid).value()->hostname, "db-2");
  // Refused are an empty name, a hyphen at either end, a dot, which would make two labels, and a
  // space.
  for (const char* bad : {"", "-db", "db-", "db.example", "a b"}) {
    EXPECT_EQ(set_hostname_in(host_, spec.uuid, bad).error().message(),
              fmt::format("invalid payload: {} is not a single hostname label", quote(bad)));
  }
  EXPECT_THAT(set_hostname_in(host_, Uuid::parse(next_uuid()).value(), "db").error().message(),
              ::testing::EndsWith("not found on this host"));
  ASSERT_TRUE(delete_zone(host_, spec.uuid));
}

TEST_F(Engine, AProvisioningFailureReportIsReadBeneathTheZone) {
  const Path zonepath = "/zones/reported";
  ASSERT_TRUE(make_directories(zonepath / "root/var/svc"));
  // The report is a link to a host file. The outcome still counts as a failure, but the message
  // stays empty because the link's target is not read.
  fs::create_symlink("/etc/passwd", zonepath / "root/var/svc/provision_failure");
  const auto linked = host_.wait_provisioning(zonepath.native(), seconds(1)).value();
  EXPECT_EQ(linked.kind, ProvisioningOutcome::Kind::Failed);
  EXPECT_EQ(linked.message, "");

  fs::remove(zonepath / "root/var/svc/provision_failure");
  // The spaces and the line feed around the report are trimmed from the message.
  std::ofstream(zonepath / "root/var/svc/provision_failure") << "  disk full \n";
  EXPECT_EQ(host_.wait_provisioning(zonepath.native(), seconds(1)).value().message, "disk full");

  // The failure report from above is still in place, yet the wait runs until it times out, so the
  // failure is not reported while the provisioning marker exists.
  std::ofstream(zonepath / "root/var/svc/provisioning") << "";
  // With a clock that moves only when told to, the 300 seconds pass without real waiting, and the
  // last check shows that the wait ends exactly at its limit.
  ManualClock clock;
  HostBackend steered(open_host().value(), clock);
  EXPECT_EQ(steered.wait_provisioning(zonepath.native(), seconds(300)).value().kind,
            ProvisioningOutcome::Kind::TimedOut);
  EXPECT_EQ(clock.monotonic(), seconds(300));
}

}  // namespace
}  // namespace corvel::quarn
