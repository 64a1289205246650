#include "corveld-quarn/lifecycle/reprovision.hpp"

#include "corvel-base/unicode.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/files.hpp"
#include "corveld-quarn/lifecycle/control.hpp"
#include "corveld-quarn/lifecycle/get.hpp"
#include "corveld-quarn/lock.hpp"
#include "corveld-quarn/lookups.hpp"

namespace corvel::quarn {
namespace {

constexpr Duration STOP_TIMEOUT = std::chrono::seconds(60);
constexpr Duration STOP_POLL = std::chrono::milliseconds(500);
constexpr Duration BUSY_MOUNT_PAUSE = std::chrono::seconds(3);
constexpr uint64_t KIPLO_EXEC_TIMEOUT = 300;
constexpr Duration PROVISIONING_TIMEOUT = std::chrono::seconds(300);

/// The names a run works with, all derived from the zone path.
struct ReprovisionNames {
  std::string dataset;
  std::string pool;
  std::string parked_root;
  std::string parked_data;
  std::string data;
  std::string indestructible;
  std::string image;
  std::string final_snapshot;
  std::string zone_snapshot;
  std::string cores_mount;
  std::string cores;
  std::string old_root_files;

  ReprovisionNames(std::string_view zonepath, const Uuid& uuid, const Uuid& image_uuid)
      : dataset(zone_dataset_of(zonepath)),
        pool(dataset.substr(0, dataset.find('/'))),
        parked_root(dataset + "-reprovisioning-root"),
        parked_data(dataset + "-reprovisioning-data"),
        data(dataset + "/data"),
        indestructible(dataset + "@indestructible"),
        image(fmt::format("{}/{}", pool, image_uuid.to_string())),
        final_snapshot(image + "@final"),
        zone_snapshot(fmt::format("{}@{}", image, uuid.to_string())),
        cores_mount(fmt::format("{}/cores", zonepath)),
        cores(fmt::format("{}/cores/{}", pool, uuid.to_string())),
        old_root_files(fmt::format("{}-reprovisioning-root", zonepath)) {}
};

Result<ZoneSummary> existing(ZoneHost& host, const Uuid& uuid) {
  auto listing = TRY(host.zone_info(uuid));
  if (!listing) return quarn_error(QuarnError::NotFound{uuid});
  return std::move(*listing);
}

/// The clone of the new root; a clone that reports a busy mount is mounted once after a pause.
Result<> clone_root(ZoneHost& host, const ReprovisionNames& names, const PropertyList& props) {
  std::string origin = names.final_snapshot;
  if (!TRY(host.zfs_snapshot_exists(origin))) {
    origin = names.zone_snapshot;
    if (!TRY(host.zfs_snapshot_exists(origin))) TRY(host.zfs_snapshot(origin));
  }
  auto cloned = host.zfs_clone(origin, names.dataset, props);
  if (cloned || !is_mount_busy(cloned.error())) return cloned;
  host.clock().sleep(BUSY_MOUNT_PAUSE);
  return host.zfs_mount(names.dataset);
}

}  // namespace

Result<> reprovision(ZoneHost& host, const Uuid& uuid, const Uuid& image_uuid) {
  const ZoneLock lock = TRY(ZoneLock::acquire(uuid));
  const ZoneSummary listing = TRY(existing(host, uuid));
  if (listing.brand == "bhyve") {
    return quarn_error(QuarnError::Message{
        "bhyve reprovision is not implemented natively; the node-quarn delegation was removed "
        "\u2014 reimplement reprovisionBhyve when a consumer needs it"});
  }
  if (listing.brand != "morlek-minimal") {
    return quarn_error(QuarnError::UnsupportedBrand{listing.brand});
  }
  return reprovision_os_zone(host, uuid, image_uuid, listing.zonepath);
}

Result<> reprovision_os_zone(ZoneHost& host, const Uuid& uuid, const Uuid& image_uuid,
                             std::string_view zonepath) {
  const ReprovisionNames names(zonepath, uuid, image_uuid);
  if (names.dataset.empty()) return invalid_payload("zone {} has no zonepath", uuid.to_string());

  auto described = TRY(get(host, uuid));
  if (!described) return quarn_error(QuarnError::NotFound{uuid});
  const VmGetJson& vm = *described;

  const auto delegated = delegated_datasets(TRY(host.zonecfg_export(uuid)));
  if (delegated.size() > 1) {
    return invalid_payload("cannot reprovision with multiple delegated datasets");
  }
  if (delegated.size() == 1 && delegated.front() != names.data) {
    return invalid_payload("cannot reprovision with non-standard delegated dataset {}",
                           quote(delegated.front()));
  }
  const bool has_data = delegated.size() == 1;

  if (TRY(host.zfs_snapshot_exists(names.indestructible))) {
    return quarn_error(QuarnError::Indestructible{uuid});
  }
  if (!TRY(host.zfs_snapshot_exists(names.image))) {
    return invalid_payload("image {} is not installed in zpool {}", image_uuid.to_string(),
                           quote(names.pool));
  }
  for (const std::string* leftover : {&names.parked_root, &names.parked_data}) {
    if (TRY(host.zfs_snapshot_exists(*leftover))) {
      return invalid_payload(
          "{} exists \u2014 leftover from an interrupted reprovision. Recover by hand first: "
          "rename a -reprovisioning-data leftover back (`zfs rename -f {} {}` then `zfs set "
          "zoned=on {}`); a -reprovisioning-root leftover can be destroyed once its config/ is "
          "not needed",
          *leftover, names.parked_data, names.data, names.data);
    }
  }

  // From here on the host changes; nothing is undone after a failure.
  TRY(ensure_stopped_with_timeout(host, uuid, STOP_TIMEOUT));
  if (has_data) TRY(host.zfs_set(names.data, {{"zoned", "off"}}));
  TRY(host.zfs_unmount(names.cores_mount));
  if (has_data) TRY(host.zfs_rename(names.data, names.parked_data));
  TRY(host.zfs_rename(names.dataset, names.parked_root));

  PropertyList props;
  if (vm.quota != 0) props.emplace_back("quota", fmt::format("{}G", vm.quota));
  props.emplace_back("devices", "off");
  TRY(clone_root(host, names, props));

  TRY(host.copy_config_dir(names.old_root_files, zonepath));
  TRY(host.zfs_destroy_recursive(names.parked_root));
  TRY(host.zfs_mount(names.cores));
  TRY(host.brand_install_reprovision("morlek-minimal", zonepath, vm.zonename));
  if (has_data) {
    TRY(host.zfs_rename(names.parked_data, names.data));
    TRY(host.zfs_set(names.data, {{"zoned", "on"}}));
  }

  TRY(host.zonecfg(ZoneTarget::uuid(uuid),
                   fmt::format("select attr name=dataset-uuid; set value=\"{}\"; end\n",
                               image_uuid.to_string())));
  TRY(write_provisioning_marker(zonepath));
  TRY(host.svccfg_kiplo_exec_timeout(zonepath, KIPLO_EXEC_TIMEOUT));
  std::vector<NicSpec> nics;
  nics.reserve(vm.nics.size());
  for (const NicJson& nic : vm.nics) nics.push_back(netfile_nic(nic));
  TRY(write_zone_netfiles(zonepath, nics, vm.hostname.value_or(vm.zonename)));
  TRY(host.zoneadm_boot(uuid));

  const auto outcome = TRY(host.wait_provisioning(zonepath, PROVISIONING_TIMEOUT));
  switch (outcome.kind) {
    case ProvisioningOutcome::Kind::Provisioned:
      return {};
    case ProvisioningOutcome::Kind::TimedOut:
      return invalid_payload("zone {} timed out waiting for provisioning after reprovision",
                             uuid.to_string());
    case ProvisioningOutcome::Kind::Failed:
      return invalid_payload("zone {} reprovision failed in-guest: {}", uuid.to_string(),
                             outcome.message);
  }
  return {};
}

Result<> ensure_stopped_with_timeout(ZoneHost& host, const Uuid& uuid, Duration timeout) {
  const ZoneSummary listing = TRY(existing(host, uuid));
  if (listing.state == "installed") return {};
  if (listing.state == "running") {
    if (!host.zlogin_shutdown(uuid, timeout)) return halt_and_wait(host, uuid, timeout);
  }
  Clock& clock = host.clock();
  const Duration deadline = clock.monotonic() + timeout;
  while (true) {
    if (TRY(existing(host, uuid)).state == "installed") return {};
    if (clock.monotonic() >= deadline) return halt_and_wait(host, uuid, timeout);
    clock.sleep(STOP_POLL);
  }
}

}  // namespace corvel::quarn
