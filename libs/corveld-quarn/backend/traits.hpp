// What the lifecycle asks of a host: its zones, its ZFS datasets and volumes, the seed disk and a
// zone's own files (`ZoneHost`), and whether a NIC tag can be used (`NicTagRegistrar`).
//
// The lifecycle takes both as parameters, so another implementation can stand in for the host's
// tools; the program uses `HostBackend` and `HostNicTagRegistrar` (host.hpp). Every operation
// blocks until its tool or file work has ended and reports failure as a `QuarnError`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-quarn/seed.hpp"
#include "corveld-quarn/volumes.hpp"

namespace corvel::quarn {

class ResourceJournal;

/// A zone named for zonecfg: by name ("-z") while it is being created, by UUID ("-u") after.
struct ZoneTarget {
  std::variant<std::string, Uuid> zone;

  static ZoneTarget name(std::string name) { return {std::move(name)}; }
  static ZoneTarget uuid(const Uuid& uuid) { return {uuid}; }
};

struct InstallRequest {
  std::string zonename;
  uint64_t quota = 0;
  std::optional<Uuid> image_uuid;
  bool nodataset = false;
};

struct ZoneSummary {
  std::optional<int64_t> zoneid;
  std::string state;
  std::string brand;
  std::string zonepath;
};

struct ProvisioningOutcome {
  enum class Kind { Provisioned, Failed, TimedOut };
  Kind kind = Kind::Provisioned;
  std::string message;  ///< the guest's reason, for `Failed`
};

using PropertyMap = std::map<std::string, std::string>;
using SnapshotClones = std::vector<std::pair<std::string, std::vector<std::string>>>;
using VolumeSizes = std::vector<std::pair<std::string, uint64_t>>;

class ZoneHost {
 public:
  virtual ~ZoneHost() = default;

  virtual Result<bool> zone_configured(const Uuid& uuid) = 0;
  virtual Result<> zonecfg(const ZoneTarget& target, std::string_view script) = 0;
  virtual Result<> zoneadm_install(const InstallRequest& request) = 0;
  virtual Result<> make_zone_root_traversable(std::string_view zonepath) = 0;
  virtual Result<> zoneadm_boot(const Uuid& uuid) = 0;
  virtual Result<> zfs_create(std::string_view dataset, const PropertyList& props) = 0;
  /// Whether a snapshot, or any dataset, of that name exists.
  virtual Result<bool> zfs_snapshot_exists(std::string_view snapshot) = 0;
  virtual Result<> zfs_snapshot(std::string_view snapshot) = 0;
  virtual Result<> zfs_clone(std::string_view snapshot, std::string_view dataset,
                             const PropertyList& props) = 0;
  virtual Result<> zfs_create_volume(std::string_view volume, uint64_t size_mib,
                                     const PropertyList& props) = 0;
  virtual Result<> zfs_set(std::string_view dataset, const PropertyList& props) = 0;
  virtual Result<SnapshotClones> zfs_snapshot_clones(std::string_view dataset) = 0;
  virtual Result<VolumeSizes> zfs_list_volumes(std::string_view dataset) = 0;
  virtual Result<uint64_t> zfs_sum_volume_refreservation(std::string_view dataset) = 0;
  /// Journals the mount directory and the lofi device with their undo before it takes them.
  virtual Result<> build_nocloud_seed(std::string_view target, const SeedFiles& files,
                                      ResourceJournal& journal) = 0;
  /// Detaches every lofi device that maps `file`, unmounting each first where it is mounted.
  virtual Result<> lofi_release(std::string_view file) = 0;
  /// Unmounts `dir` where it is mounted and removes it.
  virtual Result<> unmount_and_remove(std::string_view dir) = 0;
  virtual Result<std::optional<ZoneSummary>> zone_info(const Uuid& uuid) = 0;
  virtual Result<std::vector<Uuid>> list_zone_uuids() = 0;
  virtual Result<> zoneadm_halt(const Uuid& uuid) = 0;
  virtual Result<> zoneadm_reboot(const Uuid& uuid) = 0;
  virtual Result<> zlogin_shutdown(const Uuid& uuid, Duration limit) = 0;
  virtual Result<std::string> zonecfg_export(const Uuid& uuid) = 0;
  virtual Result<PropertyMap> zfs_get_props(std::string_view dataset,
                                            const std::vector<std::string>& names) = 0;
  virtual Result<std::map<std::string, PropertyMap>> zfs_get_volumes(
      std::string_view dataset, const std::vector<std::string>& names) = 0;
  virtual Result<> svccfg_kiplo_exec_timeout(std::string_view zonepath, uint64_t seconds) = 0;
  virtual Result<ProvisioningOutcome> wait_provisioning(std::string_view zonepath,
                                                        Duration limit) = 0;
  virtual Result<> zfs_destroy_recursive(std::string_view dataset) = 0;
  virtual Result<> zfs_destroy_deferred(std::string_view snapshot) = 0;
  virtual Result<> zfs_promote(std::string_view dataset) = 0;
  virtual Result<> zoneadm_uninstall_force(const Uuid& uuid) = 0;
  virtual Result<> zonecfg_delete_force(const Uuid& uuid) = 0;
  virtual Result<> zfs_rename(std::string_view from, std::string_view to) = 0;
  virtual Result<> zfs_unmount(std::string_view dataset) = 0;
  virtual Result<> zfs_mount(std::string_view dataset) = 0;
  virtual Result<> copy_config_dir(std::string_view from, std::string_view to) = 0;
  virtual Result<> brand_install_reprovision(std::string_view brand, std::string_view zonepath,
                                             std::string_view zonename) = 0;

  /// The clock that the lifecycle's waits and pauses run on.
  virtual Clock& clock() = 0;
};

class NicTagRegistrar {
 public:
  virtual ~NicTagRegistrar() = default;
  virtual Result<> ensure(std::string_view tag) = 0;
};

}  // namespace corvel::quarn
