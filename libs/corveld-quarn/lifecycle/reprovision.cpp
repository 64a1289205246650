#include "corveld-quarn/lifecycle/reprovision.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-quarn/description.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/export.hpp"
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
  std::string image_uuid;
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
        image_uuid(image_uuid.to_string()),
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

/// The image that the zone's configuration records, if it records one.
std::optional<std::string> recorded_image_of(std::string_view exported) {
  const auto parsed = ParsedExport::parse(exported);
  const auto found = parsed.attrs.find("dataset-uuid");
  if (found == parsed.attrs.end()) return std::nullopt;
  return found->second;
}

/// How far an earlier run got before it stopped, as the host shows it: each stage implies the
/// ones before it.
enum class Reached {
  Nothing,       // no dataset parked: a run from the start
  DataParked,    // the delegated data parked; the old root still in place
  RootParked,    // the old root parked too; no root dataset
  Cloned,        // the new root cloned from this image; the old root still parked
  RootReplaced,  // the old root destroyed; only the data still parked
  DataReturned,  // nothing parked, the root on this image, but the zone's record of its image
                 // not yet changed: what follows the return of the data is left to do
};

/// The refusal while a leftover exists that this run cannot place among its steps.
Error leftover_refusal(const ReprovisionNames& names, const std::string& leftover) {
  return invalid_payload(
      "{} exists \u2014 leftover from an interrupted reprovision. Recover by hand first: "
      "rename a -reprovisioning-data leftover back (`zfs rename -f {} {}` then `zfs set "
      "zoned=on {}`); a -reprovisioning-root leftover can be destroyed once its config/ is "
      "not needed",
      leftover, names.parked_data, names.data, names.data);
}

/// Whether the zone's root dataset is a clone of this run's image.
Result<bool> root_on_image(ZoneHost& host, const ReprovisionNames& names) {
  const auto props = TRY(host.zfs_get_props(names.dataset, {"origin"}));
  const auto origin = props.find("origin");
  return origin != props.end() &&
         (origin->second == names.final_snapshot || origin->second == names.zone_snapshot);
}

uint64_t parked_quota_of(const PropertyMap& props) {
  const auto value = [&](const char* name) -> std::optional<std::string> {
    const auto found = props.find(name);
    if (found == props.end()) return std::nullopt;
    return found->second;
  };
  return quota_gib(value("refquota"), value("quota"));
}

Result<uint64_t> parked_quota(ZoneHost& host, const std::string& parked_root) {
  return parked_quota_of(TRY(host.zfs_get_props(parked_root, {"quota", "refquota"})));
}

/// Reads the parked datasets and the root, and places them among the steps of a run onto this
/// image; any other combination is refused as a leftover to repair by hand.
Result<Reached> reached_before(ZoneHost& host, const ReprovisionNames& names, bool has_data,
                               const std::optional<std::string>& recorded_image) {
  const bool root_parked = TRY(host.zfs_snapshot_exists(names.parked_root));
  const bool data_parked = TRY(host.zfs_snapshot_exists(names.parked_data));
  if (!root_parked && !data_parked) {
    // The record of the image is the last thing a run changes before it boots the zone.
    const bool recorded_elsewhere = recorded_image && *recorded_image != names.image_uuid;
    if (recorded_elsewhere && TRY(host.zfs_snapshot_exists(names.dataset)) &&
        TRY(root_on_image(host, names))) {
      return Reached::DataReturned;
    }
    return Reached::Nothing;
  }
  const std::string& first = root_parked ? names.parked_root : names.parked_data;
  // The data is parked before the root, and only a zone that delegates it parks it.
  if (data_parked != has_data) return leftover_refusal(names, first);
  if (has_data && TRY(host.zfs_snapshot_exists(names.data))) {
    return leftover_refusal(names, first);
  }
  const bool has_root = TRY(host.zfs_snapshot_exists(names.dataset));
  const bool on_image = has_root && TRY(root_on_image(host, names));
  if (root_parked && !has_root) return Reached::RootParked;
  if (root_parked && on_image) return Reached::Cloned;
  if (!root_parked && has_root && !on_image) return Reached::DataParked;
  if (!root_parked && on_image) return Reached::RootReplaced;
  return leftover_refusal(names, first);
}

}  // namespace

Result<std::optional<std::string>> unfinished_reprovision(ZoneHost& host, const Uuid& uuid) {
  const auto listing = TRY(host.zone_info(uuid));
  if (!listing) return std::optional<std::string>();
  const std::string dataset = zone_dataset_of(listing->zonepath);
  if (dataset.empty()) return std::optional<std::string>();
  std::vector<std::string> parked;
  for (const char* suffix : {"-reprovisioning-root", "-reprovisioning-data"}) {
    if (TRY(host.zfs_snapshot_exists(dataset + suffix))) parked.push_back(dataset + suffix);
  }
  if (!parked.empty()) return std::optional(join(parked, ", "));

  const auto recorded = recorded_image_of(TRY(host.zonecfg_export(uuid)));
  if (!recorded || !TRY(host.zfs_snapshot_exists(dataset))) return std::optional<std::string>();
  const auto props = TRY(host.zfs_get_props(dataset, {"origin"}));
  const auto origin = props.find("origin");
  const auto running =
      origin == props.end() ? std::nullopt : image_uuid_from_origin(origin->second);
  if (!running || running->to_string() == *recorded) return std::optional<std::string>();
  return std::optional(
      fmt::format("{} on image {}, recorded as {}", dataset, running->to_string(), *recorded));
}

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

  const std::string exported = TRY(host.zonecfg_export(uuid));
  const auto delegated = delegated_datasets(exported);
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
  const Reached reached = TRY(reached_before(host, names, has_data, recorded_image_of(exported)));

  // From here on the host changes; nothing is undone after a failure. A run that resumes an
  // interrupted one skips the steps whose effect the host already shows.
  TRY(ensure_stopped_with_timeout(host, uuid, STOP_TIMEOUT));
  if (has_data && reached == Reached::Nothing) {
    TRY(host.zfs_set(names.data, {{"zoned", "off"}}));
  }
  TRY(host.zfs_unmount(names.cores_mount));
  if (has_data && reached == Reached::Nothing) {
    TRY(host.zfs_rename(names.data, names.parked_data));
  }
  if (reached <= Reached::DataParked) TRY(host.zfs_rename(names.dataset, names.parked_root));

  if (reached <= Reached::RootParked) {
    // With the root parked, the zone's description finds no quota; the parked root holds it.
    const uint64_t quota =
        reached == Reached::RootParked ? TRY(parked_quota(host, names.parked_root)) : vm.quota;
    PropertyList props;
    if (quota != 0) props.emplace_back("quota", fmt::format("{}G", quota));
    props.emplace_back("devices", "off");
    TRY(clone_root(host, names, props));
  }
  if (reached <= Reached::Cloned) {
    TRY(host.copy_config_dir(names.old_root_files, zonepath));
    TRY(host.zfs_destroy_recursive(names.parked_root));
  }
  TRY(host.zfs_mount(names.cores));
  // The data returns after the brand installer, so a zone whose data has returned was installed;
  // without data there is no telling, and the installer runs again on the new root.
  if (!(has_data && reached == Reached::DataReturned)) {
    TRY(host.brand_install_reprovision("morlek-minimal", zonepath, vm.zonename));
  }
  if (has_data) {
    if (reached != Reached::DataReturned) TRY(host.zfs_rename(names.parked_data, names.data));
    TRY(host.zfs_set(names.data, {{"zoned", "on"}}));
  }

  TRY(write_provisioning_marker(zonepath));
  TRY(host.svccfg_kiplo_exec_timeout(zonepath, KIPLO_EXEC_TIMEOUT));
  std::vector<NicSpec> nics;
  nics.reserve(vm.nics.size());
  for (const NicJson& nic : vm.nics) nics.push_back(netfile_nic(nic));
  TRY(write_zone_netfiles(zonepath, nics, vm.hostname.value_or(vm.zonename)));
  // The record of the new image comes last before the boot: until it is written, a later run
  // sees the reprovision as unfinished and does the steps above again.
  TRY(host.zonecfg(ZoneTarget::uuid(uuid),
                   fmt::format("select attr name=dataset-uuid; set value=\"{}\"; end\n",
                               image_uuid.to_string())));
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
