#include "corveld-quarn/lifecycle/control.hpp"

#include "corveld-quarn/description.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/journal.hpp"
#include "corveld-quarn/lifecycle/create.hpp"
#include "corveld-quarn/lock.hpp"

namespace corvel::quarn {
namespace {

constexpr Duration POLL_INTERVAL = std::chrono::milliseconds(500);
constexpr Duration DELETE_HALT_TIMEOUT = std::chrono::seconds(180);

Result<ZoneSummary> existing(ZoneHost& host, const Uuid& uuid) {
  auto listing = TRY(host.zone_info(uuid));
  if (!listing) return quarn_error(QuarnError::NotFound{uuid});
  return std::move(*listing);
}

bool is_stopped(std::string_view state) {
  return state == "installed" || state == "configured";
}

}  // namespace

Result<> start(ZoneHost& host, const Uuid& uuid) {
  if (TRY(existing(host, uuid)).state == "running") return {};
  return host.zoneadm_boot(uuid);
}

Result<> reboot(ZoneHost& host, const Uuid& uuid) {
  if (TRY(existing(host, uuid)).state == "running") return host.zoneadm_reboot(uuid);
  return host.zoneadm_boot(uuid);
}

Result<> halt_and_wait(ZoneHost& host, const Uuid& uuid, Duration timeout) {
  TRY(host.zoneadm_halt(uuid));
  return wait_until_stopped(host, uuid, timeout);
}

Result<> wait_until_stopped(ZoneHost& host, const Uuid& uuid, Duration timeout) {
  Clock& clock = host.clock();
  const Duration deadline = clock.monotonic() + timeout;
  while (true) {
    const auto listing = TRY(host.zone_info(uuid));
    if (!listing || is_stopped(listing->state)) return {};
    if (clock.monotonic() >= deadline) {
      return quarn_error(QuarnError::MustBeStopped{uuid, listing->state});
    }
    clock.sleep(POLL_INTERVAL);
  }
}

Result<> delete_zone(ZoneHost& host, const Uuid& uuid) {
  const ZoneLock lock = TRY(ZoneLock::acquire(uuid));
  // A creation that was cut off is undone first: one cut off before its zone was configured
  // left nothing that the listing below would find.
  TRY(undo_interrupted_create_in(host, uuid, Path(JOURNAL_DIRECTORY)));
  const auto listing = TRY(host.zone_info(uuid));
  if (!listing) return {};
  const std::string dataset = zone_dataset_of(listing->zonepath);
  // A dataset of one component is a pool's top dataset, which no zone owns: refused before the
  // zone is touched.
  if (!dataset.empty() && dataset.find('/') == std::string::npos) {
    return invalid_payload("zone {} has zonepath {}; refusing to destroy the pool dataset {}",
                           uuid.to_string(), listing->zonepath, dataset);
  }

  if (!is_stopped(listing->state)) TRY(halt_and_wait(host, uuid, DELETE_HALT_TIMEOUT));
  // A volume that a lofi device still maps cannot go; only a seed build puts one there.
  if (!dataset.empty() && TRY(host.zfs_snapshot_exists(dataset))) {
    for (const auto& [volume, size] : TRY(host.zfs_list_volumes(dataset))) {
      TRY(host.lofi_release(fmt::format("/dev/zvol/rdsk/{}", volume)));
    }
  }
  TRY(host.zoneadm_uninstall_force(uuid));
  TRY(host.zonecfg_delete_force(uuid));
  if (dataset.empty()) return {};
  return host.zfs_destroy_recursive(dataset);
}

}  // namespace corvel::quarn
