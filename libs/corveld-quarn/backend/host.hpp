// The host's own tools behind `ZoneHost` and `NicTagRegistrar`, and the runner they go through.
//
// Nearly every operation is one run of a tool: `run` starts it directly (no shell), feeds it the
// given input, collects both outputs and turns a failed exit into `QuarnError::ToolExited`,
// unless the tool's complaint holds one of the texts that the operation treats as success (an
// object already gone, a zone already halted).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/host_gate.hpp"
#include "corveld-quarn/backend/traits.hpp"

namespace corvel::quarn {

struct RunInput {
  std::optional<std::string> stdin_bytes;  ///< absent: the null device
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> tolerated;  ///< complaints that count as success, with empty output
  /// Shorter than the tool's own limit (`cn_platform::tool_limit`), where the caller needs it.
  std::optional<Duration> limit;
};

/// The tool's standard output, decoded with U+FFFD for invalid bytes; empty after a tolerated
/// failure. A tool that runs past its limit or prints more than the runner keeps is stopped, and
/// that is an error.
Result<std::string> run(std::string_view bin, const std::vector<std::string>& args,
                        const RunInput& input = {});

/// `run` that stops waiting at `limit`: absent then, and the tool is left running.
Result<std::optional<std::string>> run_with(std::string_view bin,
                                            const std::vector<std::string>& args,
                                            const RunInput& input, Duration limit);

Result<> write_seed_file(const Path& path, std::string_view bytes);

/// "zephrun" and a number other than 0: a link of the overlay network.
bool is_zephrun_link(std::string_view name);

// The readers of the zfs tool's tab-separated listings. Lines that do not fit are skipped.
PropertyMap parse_props(std::string_view out);
std::map<std::string, PropertyMap> parse_volume_props(std::string_view out);
VolumeSizes parse_volume_sizes(std::string_view out);
uint64_t parse_refreservation_sum(std::string_view out);
SnapshotClones parse_snapshot_clones(std::string_view out);
/// The clones column of a snapshot line: "-" and empty pieces are no clone.
std::vector<std::string> parse_clones(std::string_view column);

/// The UUIDs of `zoneadm list -cp`, in its order; lines without one are skipped.
std::vector<Uuid> parse_zone_list(std::string_view out);

class HostBackend final : public ZoneHost {
 public:
  explicit HostBackend(HostGate gate, Clock& clock = system_clock())
      : gate_(gate), clock_(&clock) {}

  Result<bool> zone_configured(const Uuid& uuid) override;
  Result<> zonecfg(const ZoneTarget& target, std::string_view script) override;
  Result<> zoneadm_install(const InstallRequest& request) override;
  Result<> make_zone_root_traversable(std::string_view zonepath) override;
  Result<> zoneadm_boot(const Uuid& uuid) override;
  Result<> zfs_create(std::string_view dataset, const PropertyList& props) override;
  Result<bool> zfs_snapshot_exists(std::string_view snapshot) override;
  Result<> zfs_snapshot(std::string_view snapshot) override;
  Result<> zfs_clone(std::string_view snapshot, std::string_view dataset,
                     const PropertyList& props) override;
  Result<> zfs_create_volume(std::string_view volume, uint64_t size_mib,
                             const PropertyList& props) override;
  Result<> zfs_set(std::string_view dataset, const PropertyList& props) override;
  Result<SnapshotClones> zfs_snapshot_clones(std::string_view dataset) override;
  Result<VolumeSizes> zfs_list_volumes(std::string_view dataset) override;
  Result<uint64_t> zfs_sum_volume_refreservation(std::string_view dataset) override;
  Result<> build_nocloud_seed(std::string_view target, const SeedFiles& files,
                              ResourceJournal& journal) override;
  Result<> lofi_release(std::string_view file) override;
  Result<> unmount_and_remove(std::string_view dir) override;
  Result<std::optional<ZoneSummary>> zone_info(const Uuid& uuid) override;
  Result<std::vector<Uuid>> list_zone_uuids() override;
  Result<> zoneadm_halt(const Uuid& uuid) override;
  Result<> zoneadm_reboot(const Uuid& uuid) override;
  Result<> zlogin_shutdown(const Uuid& uuid, Duration limit) override;
  Result<std::string> zonecfg_export(const Uuid& uuid) override;
  Result<PropertyMap> zfs_get_props(std::string_view dataset,
                                    const std::vector<std::string>& names) override;
  Result<std::map<std::string, PropertyMap>> zfs_get_volumes(
      std::string_view dataset, const std::vector<std::string>& names) override;
  Result<> svccfg_kiplo_exec_timeout(std::string_view zonepath, uint64_t seconds) override;
  Result<ProvisioningOutcome> wait_provisioning(std::string_view zonepath, Duration limit) override;
  Result<> zfs_destroy_recursive(std::string_view dataset) override;
  Result<> zfs_destroy_deferred(std::string_view snapshot) override;
  Result<> zfs_promote(std::string_view dataset) override;
  Result<> zoneadm_uninstall_force(const Uuid& uuid) override;
  Result<> zonecfg_delete_force(const Uuid& uuid) override;
  Result<> zfs_rename(std::string_view from, std::string_view to) override;
  Result<> zfs_unmount(std::string_view dataset) override;
  Result<> zfs_mount(std::string_view dataset) override;
  Result<> copy_config_dir(std::string_view from, std::string_view to) override;
  Result<> brand_install_reprovision(std::string_view brand, std::string_view zonepath,
                                     std::string_view zonename) override;

  Clock& clock() override { return *clock_; }

 private:
  Result<> seed_format_and_write(const std::string& device, const std::string& mount_dir,
                                 const SeedFiles& files);

  HostGate gate_;
  Clock* clock_;
};

class HostNicTagRegistrar final : public NicTagRegistrar {
 public:
  explicit HostNicTagRegistrar(HostGate gate) : gate_(gate) {}
  Result<> ensure(std::string_view tag) override;

 private:
  HostGate gate_;
};

}  // namespace corvel::quarn
