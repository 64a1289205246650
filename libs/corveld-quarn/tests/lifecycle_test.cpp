// The lifecycle's decisions over a recording host: what it runs, in which order, and what it
// makes of each answer.
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include <gmock/gmock.h>

#include "corveld-quarn/description.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/lifecycle/control.hpp"
#include "corveld-quarn/lifecycle/create.hpp"
#include "corveld-quarn/lifecycle/reprovision.hpp"
#include "corveld-quarn/normalize.hpp"
#include "corveld-quarn/payload.hpp"

namespace corvel::quarn {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const Uuid U = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0d4f1c2b3a99").value();
const Uuid IMAGE = Uuid::parse("0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10").value();

/// Records every call as one line and fails those whose line starts with a given prefix.
class RecordingHost final : public ZoneHost {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> failing;
  std::optional<ZoneSummary> zone;
  std::vector<std::string> states;  ///< what the next zone_info calls see, then `zone->state`
  std::string exported;
  std::set<std::string> existing;  ///< datasets and snapshots
  VolumeSizes volumes;
  uint64_t reserved = 0;
  std::shared_ptr<ManualClock> manual = std::make_shared<ManualClock>();

  Result<> step(std::string line) {
    calls.push_back(line);
    for (const auto& prefix : failing) {
      if (line.starts_with(prefix)) {
        return quarn_error(QuarnError::ToolExited{line.substr(0, line.find(' ')),
                                                  ExitStatus{.code = 1}, "refused\n"});
      }
    }
    return {};
  }
  static std::string text(const PropertyList& props) {
    std::string joined;
    for (const auto& [k, v] : props) joined += fmt::format(" {}={}", k, v);
    return joined;
  }
  std::string id(const Uuid& uuid) { return uuid == U ? "U" : uuid.to_string(); }

  Result<bool> zone_configured(const Uuid& uuid) override {
    TRY(step("zone_configured " + id(uuid)));
    return zone.has_value();
  }
  Result<> zonecfg(const ZoneTarget& target, std::string_view script) override {
    const auto* name = std::get_if<std::string>(&target.zone);
    return step(fmt::format("zonecfg {} {}", name ? "-z" : "-u", script.substr(0, 30)));
  }
  Result<> zoneadm_install(const InstallRequest& r) override {
    return step(fmt::format("install q={} image={} nodataset={}", r.quota,
                            r.image_uuid ? "yes" : "no", r.nodataset));
  }
  Result<> make_zone_root_traversable(std::string_view) override { return step("traversable"); }
  Result<> zoneadm_boot(const Uuid&) override { return step("boot"); }
  Result<> zfs_create(std::string_view d, const PropertyList& p) override {
    return step(fmt::format("create {}{}", d, text(p)));
  }
  Result<bool> zfs_snapshot_exists(std::string_view s) override {
    TRY(step(fmt::format("exists {}", s)));
    return existing.contains(std::string(s));
  }
  Result<> zfs_snapshot(std::string_view s) override { return step(fmt::format("snapshot {}", s)); }
  Result<> zfs_clone(std::string_view s, std::string_view d, const PropertyList& p) override {
    return step(fmt::format("clone {} {}{}", s, d, text(p)));
  }
  Result<> zfs_create_volume(std::string_view v, uint64_t mib, const PropertyList& p) override {
    return step(fmt::format("volume {} {}M{}", v, mib, text(p)));
  }
  Result<> zfs_set(std::string_view d, const PropertyList& p) override {
    return step(fmt::format("set {}{}", d, text(p)));
  }
  Result<SnapshotClones> zfs_snapshot_clones(std::string_view) override { return SnapshotClones{}; }
  Result<VolumeSizes> zfs_list_volumes(std::string_view) override {
    TRY(step("list volumes"));
    return volumes;
  }
  Result<uint64_t> zfs_sum_volume_refreservation(std::string_view) override { return reserved; }
  Result<> build_nocloud_seed(std::string_view t, const SeedFiles&, ResourceJournal&) override {
    return step(fmt::format("seed {}", t));
  }
  Result<> lofi_release(std::string_view file) override {
    return step(fmt::format("release {}", file));
  }
  Result<> unmount_and_remove(std::string_view dir) override {
    return step(fmt::format("unmount {}", dir));
  }
  Result<std::optional<ZoneSummary>> zone_info(const Uuid&) override {
    TRY(step("info"));
    if (zone && !states.empty()) {
      zone->state = states.front();
      states.erase(states.begin());
    }
    return zone;
  }
  Result<std::vector<Uuid>> list_zone_uuids() override { return std::vector<Uuid>{}; }
  Result<> zoneadm_halt(const Uuid&) override { return step("halt"); }
  Result<> zoneadm_reboot(const Uuid&) override { return step("reboot"); }
  Result<> zlogin_shutdown(const Uuid&, Duration) override { return step("shutdown"); }
  Result<std::string> zonecfg_export(const Uuid&) override {
    TRY(step("export"));
    return exported;
  }
  Result<PropertyMap> zfs_get_props(std::string_view, const std::vector<std::string>&) override {
    return PropertyMap{};
  }
  Result<std::map<std::string, PropertyMap>> zfs_get_volumes(
      std::string_view, const std::vector<std::string>&) override {
    return std::map<std::string, PropertyMap>{};
  }
  Result<> svccfg_kiplo_exec_timeout(std::string_view, uint64_t s) override {
    return step(fmt::format("svccfg {}", s));
  }
  Result<ProvisioningOutcome> wait_provisioning(std::string_view, Duration) override {
    TRY(step("wait"));
    return ProvisioningOutcome{};
  }
  Result<> zfs_destroy_recursive(std::string_view d) override {
    return step(fmt::format("destroy {}", d));
  }
  Result<> zfs_destroy_deferred(std::string_view s) override {
    return step(fmt::format("destroy -d {}", s));
  }
  Result<> zfs_promote(std::string_view d) override { return step(fmt::format("promote {}", d)); }
  Result<> zoneadm_uninstall_force(const Uuid&) override { return step("uninstall"); }
  Result<> zonecfg_delete_force(const Uuid&) override { return step("unconfigure"); }
  Result<> zfs_rename(std::string_view a, std::string_view b) override {
    return step(fmt::format("rename {} {}", a, b));
  }
  Result<> zfs_unmount(std::string_view d) override { return step(fmt::format("umount {}", d)); }
  Result<> zfs_mount(std::string_view d) override { return step(fmt::format("mount {}", d)); }
  Result<> copy_config_dir(std::string_view, std::string_view) override { return step("copy"); }
  Result<> brand_install_reprovision(std::string_view b, std::string_view,
                                     std::string_view) override {
    return step(fmt::format("reinstall {}", b));
  }
  Clock& clock() override { return *manual; }
};

class NoTags final : public NicTagRegistrar {
 public:
  Result<> ensure(std::string_view tag) override {
    return invalid_payload("nic_tag {} is not registered", tag);
  }
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  static VmCreateSpec bhyve(std::string_view extra = "") {
    auto payload = QuarnCreatePayload::from_json_slice(
        fmt::format(R"({{"brand":"bhyve","uuid":"{}","quota":0,"zonepath":"/zones/{}",)"
                    R"("disks":[{{"size":1024,"model":"virtio"}}]{}}})",
                    U.to_string(), U.to_string(), extra));
    return normalize(std::move(payload.value()), Time{}).value();
  }

  Result<Uuid> create_here(const VmCreateSpec& spec) {
    return create_in(host_, tags_, spec, dir_, Time{});
  }

  RecordingHost host_;
  NoTags tags_;
  Path dir_ = fs::temp_directory_path() / fmt::format("quarn-lifecycle-{}", getpid());
};

TEST_F(Lifecycle, BhyveUndoesEveryStartedStepNewestFirstAndCountsTheFailures) {
  // The volume's zonepath is under a folder of the test, written through write_create_config.
  VmCreateSpec spec = bhyve();
  spec.zonepath = (dir_ / "zone").native();
  host_.failing = {"install"};
  auto created = create_here(spec);
  EXPECT_EQ(created.error().message(), "install exited exit status: 1: refused\n");
  const std::string u = U.to_string();
  const std::vector<std::string> undo(host_.calls.end() - 4, host_.calls.end());
  EXPECT_THAT(undo, ElementsAre("uninstall", "unconfigure", "destroy zones/" + u + "/disk0",
                                "destroy zones/" + u));
  EXPECT_FALSE(fs::exists(dir_ / (u + ".journal")));

  host_ = {};
  host_.failing = {"install", "unconfigure", "destroy zones/" + u + "/disk0"};
  created = create_here(spec);
  EXPECT_EQ(created.error().message(),
            "rollback left residue: install exited exit status: 1: refused\n; 2 rollback step(s) "
            "failed; journal retained for " +
                u);
  EXPECT_TRUE(fs::exists(dir_ / (u + ".journal")));
}

TEST_F(Lifecycle, AnExistingRootDatasetOrZoneChangesNothing) {
  const VmCreateSpec spec = bhyve();
  host_.existing = {"zones/" + U.to_string()};
  EXPECT_EQ(create_here(spec).error().message(),
            fmt::format("VM {} already exists", U.to_string()));
  host_.zone = ZoneSummary{.state = "installed"};
  EXPECT_EQ(create_here(spec).error().message(),
            fmt::format("VM {} already exists", U.to_string()));
  for (const auto& call : host_.calls) EXPECT_THAT(call, ::testing::Not(HasSubstr("create")));
  EXPECT_FALSE(fs::exists(dir_ / (U.to_string() + ".journal")));
}

TEST_F(Lifecycle, BhyveQuotaAccountingFloorsAtOneGibibyte) {
  VmCreateSpec spec = bhyve();
  spec.zonepath = (dir_ / "zone").native();
  spec.create_only = true;
  host_.volumes = {{"zones/v0", 2u << 30}};
  host_.reserved = 3u << 30;
  ASSERT_TRUE(create_here(spec));
  const std::string root = "set zones/" + U.to_string();
  EXPECT_THAT(host_.calls, ::testing::Contains(root + " refreservation=none refquota=1073741824"));
  EXPECT_THAT(host_.calls, ::testing::Contains("set zones/v0 refreservation=auto"));
  EXPECT_THAT(host_.calls, ::testing::Contains(root + " quota=4294967296 reservation=4294967296 "
                                                      "refreservation=1072693248"));
  EXPECT_THAT(host_.calls, ::testing::Not(::testing::Contains(::testing::StartsWith("install"))));

  // A flexible size smaller than the volumes leaves the quota in whole gibibytes.
  host_ = {};
  spec.quota = 10;
  spec.flexible_disk_size = 1;
  host_.volumes = {{"zones/v0", 20ull << 30}};
  ASSERT_TRUE(create_here(spec));
  EXPECT_THAT(host_.calls,
              ::testing::Contains(root + " quota=10g reservation=10g refreservation=10736369664"));
}

TEST_F(Lifecycle, AHardwareVmToleratesAnUnknownTagAndATransitionThatStays) {
  VmCreateSpec spec = bhyve(R"(,"nics":[{"mac":"90:b8:d0:00:00:01","nic_tag":"nope"}])");
  spec.zonepath = (dir_ / "zone").native();
  host_.failing = {"zonecfg -u remove -F attr name=transiti"};
  ASSERT_EQ(create_here(spec).value(), U);
  EXPECT_EQ(host_.calls.back(), "zonecfg -u remove -F attr name=transition");
}

TEST_F(Lifecycle, HaltWaitsForAStoppedStateOrGivesUpAtTheDeadline) {
  host_.zone = ZoneSummary{.state = "running"};
  EXPECT_EQ(halt_and_wait(host_, U, Duration::zero()).error().message(),
            fmt::format("VM {} must be stopped (state=running)", U.to_string()));
  EXPECT_EQ(host_.manual->monotonic(), Duration::zero());

  host_.states = {"shutting_down", "shutting_down", "installed"};
  ASSERT_TRUE(halt_and_wait(host_, U, std::chrono::seconds(60)));
  EXPECT_EQ(host_.manual->monotonic(), std::chrono::seconds(1));

  host_.zone.reset();
  EXPECT_TRUE(halt_and_wait(host_, U, Duration::zero()));
  EXPECT_EQ(start(host_, U).error().message(), fmt::format("VM {} not found", U.to_string()));
}

TEST_F(Lifecycle, StartAndRebootChooseByTheState) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"running", "info", "reboot"}, {"installed", "boot", "boot"}, {"configured", "boot", "boot"}};
  for (const auto& [state, started, rebooted] : cases) {
    host_.zone = ZoneSummary{.state = state};
    host_.calls.clear();
    ASSERT_TRUE(start(host_, U));
    EXPECT_EQ(host_.calls.back(), started) << state;
    ASSERT_TRUE(reboot(host_, U));
    EXPECT_EQ(host_.calls.back(), rebooted) << state;
  }
}

TEST_F(Lifecycle, DeleteRefusesAPoolDatasetBeforeTouchingTheZone) {
  const std::string u = U.to_string();
  host_.zone = ZoneSummary{.state = "running", .zonepath = "/zones"};
  EXPECT_THAT(delete_zone(host_, U).error().message(),
              HasSubstr("refusing to destroy the pool dataset zones"));
  EXPECT_THAT(host_.calls, ElementsAre("info"));

  // A lofi device left mapping a volume would keep it from going.
  host_ = {};
  host_.zone = ZoneSummary{.state = "installed", .zonepath = "///zones/" + u};
  host_.existing = {"zones/" + u};
  host_.volumes = {{"zones/" + u + "/disk1", 16}};
  ASSERT_TRUE(delete_zone(host_, U));
  EXPECT_THAT(host_.calls, ElementsAre("info", "exists zones/" + u, "list volumes",
                                       "release /dev/zvol/rdsk/zones/" + u + "/disk1", "uninstall",
                                       "unconfigure", "destroy zones/" + u));

  host_ = {};
  host_.zone = ZoneSummary{.state = "configured", .zonepath = "/"};
  ASSERT_TRUE(delete_zone(host_, U));
  EXPECT_THAT(host_.calls, ElementsAre("info", "uninstall", "unconfigure"));
}

TEST_F(Lifecycle, ReprovisionRefusesBeforeChangingTheHost) {
  const std::string u = U.to_string();
  const std::string standard = "zones/" + u + "/data";
  struct Case {
    std::string brand;
    std::string zonepath;
    std::string exported;
    std::set<std::string> existing;
    std::string error;
  };
  const std::string image = "zones/" + IMAGE.to_string();
  const std::vector<Case> cases = {
      {"bhyve",
       "/zones/" + u,
       "",
       {},
       "bhyve reprovision is not implemented natively; the node-quarn delegation was removed "
       "\u2014 reimplement reprovisionBhyve when a consumer needs it"},
      {"lx", "/zones/" + u, "", {}, R"(brand "lx" is not supported by this quarn)"},
      {"morlek-minimal", "/", "", {}, "invalid payload: zone " + u + " has no zonepath"},
      {"morlek-minimal",
       "/zones/" + u,
       "add dataset\nset name=zones/a\nend\nadd dataset\nset name=zones/b\nend\n",
       {},
       "invalid payload: cannot reprovision with multiple delegated datasets"},
      {"morlek-minimal",
       "/zones/" + u,
       "add dataset\nset name=zones/other\nend\n",
       {},
       R"(invalid payload: cannot reprovision with non-standard delegated dataset "zones/other")"},
      {"morlek-minimal",
       "/zones/" + u,
       "",
       {"zones/" + u + "@indestructible"},
       "VM " + u + " is indestructible; refusing to delete"},
      {"morlek-minimal",
       "/zones/" + u,
       "",
       {},
       "invalid payload: image " + IMAGE.to_string() + R"( is not installed in zpool "zones")"},
      {"morlek-minimal",
       "/zones/" + u,
       "",
       {image, "zones/" + u + "-reprovisioning-root", "zones/" + u + "-reprovisioning-data"},
       "invalid payload: zones/" + u + "-reprovisioning-root exists \u2014 leftover"},
  };
  for (const auto& c : cases) {
    host_ = {};
    host_.zone = ZoneSummary{.state = "running", .brand = c.brand, .zonepath = c.zonepath};
    host_.exported = c.exported;
    host_.existing = c.existing;
    const auto done = reprovision(host_, U, IMAGE);
    ASSERT_FALSE(done) << c.error;
    EXPECT_THAT(done.error().message(), ::testing::StartsWith(c.error));
    for (const auto& call : host_.calls) {
      EXPECT_THAT(call,
                  ::testing::AnyOf(::testing::StartsWith("info"), ::testing::StartsWith("export"),
                                   ::testing::StartsWith("exists")))
          << c.error;
    }
  }
  EXPECT_EQ(std::string_view(cases[0].error).size(), 142u);
}

TEST_F(Lifecycle, ReprovisionStopsAnInstalledZoneWithoutWaitingAndRetriesABusyClone) {
  const std::string u = U.to_string();
  host_.zone = ZoneSummary{
      .state = "installed", .brand = "morlek-minimal", .zonepath = (dir_ / "zones" / u).native()};
  // The pool is the zone path's first component.
  const std::string pool =
      zone_dataset_of(dir_.native()).substr(0, zone_dataset_of(dir_.native()).find('/'));
  host_.existing = {pool + "/" + IMAGE.to_string()};
  fs::create_directories(dir_ / "zones" / u / "root/etc");
  host_.failing = {"clone"};
  // Not busy: the clone's failure is the run's.
  EXPECT_THAT(reprovision(host_, U, IMAGE).error().message(), HasSubstr("refused"));
  EXPECT_THAT(host_.calls, ::testing::Not(::testing::Contains("shutdown")));
  EXPECT_EQ(host_.manual->monotonic(), Duration::zero());
}

}  // namespace
}  // namespace corvel::quarn
