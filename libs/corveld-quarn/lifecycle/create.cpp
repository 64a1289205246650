/*
 * Turns a creation request into a configured, installed and, if asked, booted zone, while a
 * journal records how to take it apart again. create holds the zone lock around create_in, which
 * clears what a cut-off attempt left, refuses a zone that is already configured, opens a new
 * journal and runs the brand's step sequence. Both sequences yield a Result<bool> that outcome_of
 * turns into a roll back, a finish without a boot, or a boot. Undo runs newest first, so the order
 * of the journalled steps is also the reverse order of their removal: moving a step moves its
 * undo.
 */
#include "corveld-quarn/lifecycle/create.hpp"

#include <limits>

#include "corvel-base/log.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/files.hpp"
#include "corveld-quarn/lock.hpp"
#include "corveld-quarn/seed.hpp"
#include "corveld-quarn/zonecfg/script.hpp"

namespace corvel::quarn {
namespace {

constexpr Logger LOG{"corveld_quarn::lifecycle::create"};
constexpr uint64_t GIB = 1024ull * 1024 * 1024;
constexpr uint64_t MIB = 1024ull * 1024;
// Run as the last step before the boot, so a zone whose setup stopped earlier keeps the attribute.
constexpr std::string_view CLEAR_PROVISIONING = "remove attr name=provisioning\n";

// Clamps at the largest uint64_t. The test compares b with the room left above a, because a + b
// would already have wrapped.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// Clamps instead of wrapping, so a huge quota cannot turn into a tiny one: 2^34 GiB times 2^30 is
// 2^64, which would wrap to 0. Here 2^30 exceeds max / 2^34 = 2^30 - 1, so the maximum is
// returned. The check for a == 0 guards the division.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
    return std::numeric_limits<uint64_t>::max();
  }
  return a * b;
}

/// One journalled step: planned and started before `work`, done after it.
template <class Work>
Result<> journalled(ResourceJournal& journal, std::string kind, UndoAction undo, Work&& work) {
  // When `work` fails, TRY leaves before mark_done and the entry stays started. Rollback covers
  // started entries too, so each undo has to cope with a step that took effect only in part.
  const size_t entry = TRY(journal.plan(std::move(kind), std::move(undo)));
  TRY(journal.mark_started(entry));
  TRY(work());
  return journal.mark_done(entry);
}

CreateOutcome roll_back(Error error) {
  return {CreateOutcome::RollBack{std::move(error)}};
}
CreateOutcome finished(Result<> result) {
  return {CreateOutcome::Finished{std::move(result)}};
}

/// The steps of an OS zone up to the boot.
Result<bool> morlek_minimal_steps(ZoneHost& host, NicTagRegistrar& registrar,
                                  const VmCreateSpec& request, ResourceJournal& journal, Time now) {
  const Uuid& uuid = request.uuid;
  TRY(journalled(journal, "zone-config", UndoAction::ZonecfgDeleteForce{uuid}, [&] {
    return host.zonecfg(ZoneTarget::name(request.zonename), build_create_zonecfg(request, now));
  }));
  // The false makes outcome_of finish without a boot. Nothing after the configuration runs, so the
  // provisioning attribute is not removed either.
  if (request.create_only) return false;

  TRY(journalled(journal, "zone-install", UndoAction::ZoneadmUninstallForce{uuid},
                 [&]() -> Result<> {
                   if (!request.image_uuid)
                     return invalid_payload("morlek-minimal create requires image_uuid");
                   return host.zoneadm_install({.zonename = request.zonename,
                                                .quota = request.quota,
                                                .image_uuid = request.image_uuid,
                                                .nodataset = true});
                 }));
  TRY(host.make_zone_root_traversable(request.zonepath));

  if (request.delegate_dataset) {
    const std::string data = fmt::format("{}/data", request.zone_dataset);
    // One entry covers both the dataset and its delegation: if the zonecfg call fails, the dataset
    // just created is destroyed. The delegation itself goes with the zone's configuration, whose
    // entry is older and so is undone later.
    TRY(journalled(journal, "delegated-dataset", UndoAction::ZfsDestroyRecursive{data},
                   [&]() -> Result<> {
                     TRY(host.zfs_create(data, {}));
                     return host.zonecfg(ZoneTarget::uuid(uuid),
                                         fmt::format("add dataset; set name={}; end\n", data));
                   }));
  }

  TRY(write_create_config(request.zonepath, request.customer_metadata, request.internal_metadata,
                          request.tags, request.routes));
  TRY(write_provisioning_marker(request.zonepath));
  TRY(host.svccfg_kiplo_exec_timeout(request.zonepath, request.kiplo_exec_timeout));
  TRY(write_zone_netfiles(request.zonepath, request.nics,
                          request.hostname.value_or(request.zonename)));
  // Has to pass before the provisioning attribute goes and the zone boots; a failure here still
  // rolls back everything journalled above.
  TRY(ensure_nic_tags_fail_closed(registrar, request));
  TRY(host.zonecfg(ZoneTarget::uuid(uuid), CLEAR_PROVISIONING));
  return true;
}

Result<> clone_image_disk(ZoneHost& host, const VmCreateSpec& request, const DiskSpec& disk,
                          const Uuid& image) {
  // Prefers the image's shared @final snapshot. An image without one gets a snapshot named after
  // the disk's UUID, so that two disks cloned from the same image do not collide on the name.
  std::string source = fmt::format("{}/{}@final", request.zpool, image.to_string());
  if (!TRY(host.zfs_snapshot_exists(source))) {
    source = fmt::format("{}/{}@{}", request.zpool, image.to_string(), disk.uuid.to_string());
    TRY(host.zfs_snapshot(source));
  }
  return host.zfs_clone(source, disk.zvol, clone_props(disk));
}

Result<> make_disk_volume(ZoneHost& host, const VmCreateSpec& request, const DiskSpec& disk,
                          ResourceJournal& journal) {
  if (disk.image_uuid) {
    TRY(clone_image_disk(host, request, disk, *disk.image_uuid));
  } else {
    // The disk's own size wins over the image's recorded size; with neither, the creation fails
    // rather than guess one.
    const auto size = disk.size ? disk.size : disk.image_size;
    if (!size) return invalid_payload("bhyve disk {} has no size", disk.index);
    TRY(host.zfs_create_volume(disk.zvol, *size, blank_volume_props(disk)));
  }
  // Runs inside the disk's zvol step and is handed the journal, so whatever it records comes after
  // the zvol entry and is undone before the volume is destroyed.
  if (disk.seed) TRY(host.build_nocloud_seed(disk.path, build_seed_files(request), journal));
  return {};
}

/// The steps of a hardware VM up to the boot.
Result<bool> bhyve_steps(ZoneHost& host, NicTagRegistrar& registrar, const VmCreateSpec& request,
                         ResourceJournal& journal, Time now) {
  const Uuid& uuid = request.uuid;
  // Must come before the zoneroot entry is planned. That entry's undo destroys the dataset
  // recursively, so with the entry in place a failed creation would wipe a dataset that was there
  // before it.
  if (TRY(host.zfs_snapshot_exists(request.zone_dataset))) {
    return quarn_error(QuarnError::AlreadyExists{uuid});
  }
  TRY(journalled(journal, "zoneroot", UndoAction::ZfsDestroyRecursive{request.zone_dataset},
                 [&] { return host.zfs_create(request.zone_dataset, {}); }));

  for (const DiskSpec& disk : request.disks) {
    // These disks get no journal entry, so a rollback leaves the volumes behind them alone.
    if (disk.media == DiskMedia::Cdrom || disk.nocreate) continue;
    TRY(journalled(journal, "zvol", UndoAction::ZfsDestroyRecursive{disk.zvol},
                   [&] { return make_disk_volume(host, request, disk, journal); }));
  }

  // Needs the volumes in place, since it lists them and sums their reservations.
  TRY(apply_bhyve_quota(host, request));
  TRY(write_create_config(request.zonepath, request.customer_metadata, request.internal_metadata,
                          request.tags, request.routes));
  // Entered after the datasets, so an undo removes the configuration before it destroys the
  // volumes and the zone dataset.
  TRY(journalled(journal, "zone-config", UndoAction::ZonecfgDeleteForce{uuid}, [&] {
    return host.zonecfg(ZoneTarget::name(request.zonename), build_create_zonecfg(request, now));
  }));
  if (request.create_only) return false;

  TRY(journalled(journal, "zone-install", UndoAction::ZoneadmUninstallForce{uuid}, [&] {
    return host.zoneadm_install({.zonename = request.zonename,
                                 .quota = request.quota,
                                 .image_uuid = request.image_uuid,
                                 .nodataset = true});
  }));
  ensure_nic_tags_best_effort(registrar, request);
  TRY(host.zonecfg(ZoneTarget::uuid(uuid), CLEAR_PROVISIONING));
  return true;
}

// Draws the line between what is rolled back and what is not: an error from the steps asks for a
// rollback, while an error from boot_and_finalize is wrapped as Finished and leaves the zone
// standing.
CreateOutcome outcome_of(Result<bool> steps, ZoneHost& host, const VmCreateSpec& request) {
  if (!steps) return roll_back(steps.error());
  if (!*steps) return finished({});
  return finished(boot_and_finalize(host, request));
}

}  // namespace

Result<Uuid> create(ZoneHost& host, NicTagRegistrar& registrar, const VmCreateSpec& request,
                    Time now) {
  // Held until create_in returns, which includes the wait for provisioning. Code that already
  // holds this lock calls create_in.
  const ZoneLock lock = TRY(ZoneLock::acquire(request.uuid));
  return create_in(host, registrar, request, Path(JOURNAL_DIRECTORY), now);
}

Result<bool> create_interrupted(const Uuid& uuid, const Path& journal_dir) {
  return TRY(ResourceJournal::left_in(journal_dir, uuid)).has_value();
}

Result<> undo_interrupted_create(ZoneHost& host, const Uuid& uuid) {
  const ZoneLock lock = TRY(ZoneLock::acquire(uuid));
  return undo_interrupted_create_in(host, uuid, Path(JOURNAL_DIRECTORY));
}

Result<> undo_interrupted_create_in(ZoneHost& host, const Uuid& uuid, const Path& journal_dir) {
  auto left = TRY(ResourceJournal::left_in(journal_dir, uuid));
  if (!left) return {};
  LOG.info("undoing a creation that was cut off uuid={}", uuid.to_string());
  // Cut off after its boot, the zone runs, and an installed zone is only uninstalled halted.
  if (const auto listing = TRY(host.zone_info(uuid)); listing && listing->state == "running") {
    TRY(host.zoneadm_halt(uuid));
  }
  // No progress is noted between undos, so after a failure the next try runs the whole list again,
  // including the actions that already succeeded.
  for (const UndoAction& action : left->rollback_actions()) {
    TRY(execute_undo(host, action)
            .context(fmt::format("undo {} of the creation of {} that was cut off; its journal {} "
                                 "stays for the next try",
                                 action.debug_text(), uuid.to_string(), left->path().string())));
  }
  std::move(*left).finish_ok();
  return {};
}

Result<Uuid> create_in(ZoneHost& host, NicTagRegistrar& registrar, const VmCreateSpec& request,
                       const Path& journal_dir, Time now) {
  // Comes before the check below, or the configuration left by a cut-off attempt would make every
  // retry fail as AlreadyExists.
  TRY(undo_interrupted_create_in(host, request.uuid, journal_dir));
  if (TRY(host.zone_configured(request.uuid))) {
    return quarn_error(QuarnError::AlreadyExists{request.uuid});
  }
  ResourceJournal journal = TRY(ResourceJournal::open(journal_dir, request.uuid));

  CreateOutcome outcome = request.brand == Brand::MorlekMinimal
                              ? create_morlek_minimal(host, registrar, request, journal, now)
                              : create_bhyve(host, registrar, request, journal, now);

  if (auto* failed = std::get_if<CreateOutcome::RollBack>(&outcome.end)) {
    return rollback(host, std::move(journal), std::move(failed->error));
  }
  // Closes the journal before looking at the result. A zone that failed to boot or provision is
  // kept, and a later create must not find a journal that would have it undone.
  std::move(journal).finish_ok();
  TRY(std::get<CreateOutcome::Finished>(outcome.end).result);
  return request.uuid;
}

CreateOutcome create_morlek_minimal(ZoneHost& host, NicTagRegistrar& registrar,
                                    const VmCreateSpec& request, ResourceJournal& journal,
                                    Time now) {
  return outcome_of(morlek_minimal_steps(host, registrar, request, journal, now), host, request);
}

CreateOutcome create_bhyve(ZoneHost& host, NicTagRegistrar& registrar, const VmCreateSpec& request,
                           ResourceJournal& journal, Time now) {
  return outcome_of(bhyve_steps(host, registrar, request, journal, now), host, request);
}

// A new kind of UndoAction needs a branch here: without one the call falls through to success, and
// the journal is closed with the step still in place.
Result<> execute_undo(ZoneHost& host, const UndoAction& action) {
  if (const auto* destroy = action.get_if<UndoAction::ZfsDestroyRecursive>()) {
    return host.zfs_destroy_recursive(destroy->dataset);
  }
  if (const auto* uninstall = action.get_if<UndoAction::ZoneadmUninstallForce>()) {
    return host.zoneadm_uninstall_force(uninstall->uuid);
  }
  if (const auto* unconfigure = action.get_if<UndoAction::ZonecfgDeleteForce>()) {
    return host.zonecfg_delete_force(unconfigure->uuid);
  }
  if (const auto* detach = action.get_if<UndoAction::LofiadmDetach>()) {
    return host.lofi_release(detach->file);
  }
  if (const auto* unmount = action.get_if<UndoAction::Umount>()) {
    return host.unmount_and_remove(unmount->dir);
  }
  if (const auto* remove = action.get_if<UndoAction::RemovePath>()) {
    (void)remove_file(remove->path);
  }
  return {};
}

// Unlike undo_interrupted_create_in, goes on after a failed undo, so that as much as possible is
// removed. With any failure the journal is not finished, and the original error survives only as
// text inside RollbackResidue.
Error rollback(ZoneHost& host, ResourceJournal journal, Error error) {
  size_t failures = 0;
  for (const UndoAction& action : journal.rollback_actions()) {
    if (auto undone = execute_undo(host, action); !undone) {
      LOG.warn("rollback step failed; host residue remains action={} error={}", action.debug_text(),
               undone.error().message());
      ++failures;
    }
  }
  if (failures > 0) {
    return quarn_error(QuarnError::RollbackResidue{
        fmt::format("{}; {} rollback step(s) failed; journal retained for {}", error.message(),
                    failures, journal.uuid().to_string())});
  }
  std::move(journal).finish_ok();
  return error;
}

Result<> boot_and_finalize(ZoneHost& host, const VmCreateSpec& request) {
  if (!request.autoboot) return {};
  TRY(host.zoneadm_boot(request.uuid));
  // Success here means only that the boot was issued; the transition attribute is left in place.
  if (request.nowait) return {};

  const auto outcome = TRY(host.wait_provisioning(request.zonepath, seconds(300)));
  const std::string uuid = request.uuid.to_string();
  switch (outcome.kind) {
    case ProvisioningOutcome::Kind::TimedOut:
      return invalid_payload("zone {} timed out waiting for provisioning", uuid);
    case ProvisioningOutcome::Kind::Failed:
      return invalid_payload("zone {} provisioning failed: {}", uuid, outcome.message);
    case ProvisioningOutcome::Kind::Provisioned:
      break;
  }
  // The guest is already provisioned, so a failure to remove the attribute is logged and the
  // creation still succeeds.
  if (auto cleared =
          host.zonecfg(ZoneTarget::uuid(request.uuid), "remove -F attr name=transition\n");
      !cleared) {
    LOG.warn("failed to clear transition attr; zone is up uuid={} error={}", uuid,
             cleared.error().message());
  }
  return {};
}

Result<> ensure_nic_tags_fail_closed(NicTagRegistrar& registrar, const VmCreateSpec& request) {
  for (const std::string& tag : request.nic_tags()) {
    if (auto ensured = registrar.ensure(tag); !ensured) {
      LOG.error("nic_tag registration failed; morlek-minimal zone would not boot link={} error={}",
                tag, ensured.error().message());
      return quarn_error(QuarnError::NicTagNotRegistered{tag, "morlek-minimal"});
    }
  }
  return {};
}

void ensure_nic_tags_best_effort(NicTagRegistrar& registrar, const VmCreateSpec& request) {
  for (const std::string& tag : request.nic_tags()) {
    if (auto ensured = registrar.ensure(tag); !ensured) {
      LOG.warn("nic_tag registration failed; bhyve viona tolerates the raw link link={} error={}",
               tag, ensured.error().message());
    }
  }
}

Result<> apply_bhyve_quota(ZoneHost& host, const VmCreateSpec& request) {
  const std::string& root = request.zone_dataset;
  // At least 1 GiB even for a quota of 0, which also keeps `floor_quota - MIB` below from
  // wrapping.
  const uint64_t floor_quota = saturating_mul(std::max<uint64_t>(request.quota, 1), GIB);
  TRY(host.zfs_set(root, {{"refreservation", "none"}, {"refquota", std::to_string(floor_quota)}}));

  const VolumeSizes volumes = TRY(host.zfs_list_volumes(root));
  uint64_t volume_bytes = 0;
  for (const auto& [volume, size] : volumes) {
    volume_bytes = saturating_add(volume_bytes, size);
    // Must precede the sum below, which would otherwise count the volumes' earlier reservations.
    TRY(host.zfs_set(volume, {{"refreservation", "auto"}}));
  }
  const uint64_t reserved = TRY(host.zfs_sum_volume_refreservation(root));

  // With quota 10 and 100 GiB reserved by volumes, base is 110 GiB. A flexible size of 51200 MiB
  // adds 50 GiB and takes off the volumes' own size: with 100 GiB of volumes, 60 GiB remain. A
  // result below zero becomes 0.
  uint64_t base = saturating_add(reserved, floor_quota);
  if (request.flexible_disk_size && *request.flexible_disk_size != 0) {
    base = saturating_add(base, saturating_mul(*request.flexible_disk_size, MIB));
    base = base > volume_bytes ? base - volume_bytes : 0;
  }
  // The requested quota applies only if it exceeds base; otherwise base is set in bytes. In the
  // example above, 10 GiB is less than either 110 or 60 GiB, so base wins.
  const QuotaValue limit = saturating_mul(request.quota, GIB) > base
                               ? QuotaValue{QuotaValue::Unit::Gib, request.quota}
                               : QuotaValue{QuotaValue::Unit::Bytes, base};
  return host.zfs_set(root, {{"quota", limit.zfs_arg()},
                             {"reservation", limit.zfs_arg()},
                             {"refreservation", std::to_string(floor_quota - MIB)}});
}

}  // namespace corvel::quarn
