// Filesystems on the file-storage deployments, under their tenant's and project's limits, with the
// metering ledger that follows their billable size.
#include "corveld-store/ledger/filesystem_metering.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/file_storage/file_storage_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// Dereferences each lookup unchecked, so `ids` must come from an index of this same table, read
// under the same frame call. The set is ordered, so the copies come out in id order.
std::vector<Filesystem> filesystems_under(const Filesystems& filesystems,
                                          const std::set<Uuid>& ids) {
  std::vector<Filesystem> found;
  for (const Uuid& id : ids) found.push_back(*filesystems.find(id));
  return found;
}

/// Steps the metering ledger of the filesystem `id` to `filesystem` as it now stands (none once
/// it is gone); a ledger that `ledger_after` leaves as it was stays stored as it was.
void follow_ledger(LedgerArea& ledger, const Uuid& id, const std::optional<Filesystem>& filesystem,
                   Time now) {
  // Works on a copy of the stored ledger, which is moved into `ledger_after`; the map itself is
  // not touched until there is a next ledger to store.
  auto& ledgers = ledger.filesystem_ledgers;
  std::optional<FilesystemLedger> stored_ledger;
  if (const auto found = ledgers.find(id); found != ledgers.end()) stored_ledger = found->second;
  // An empty result writes nothing, so a filesystem that has no ledger and needs none yet gets no
  // entry.
  if (auto next = ledger_after(std::move(stored_ledger), filesystem, now,
                               ledger.filesystem_rollup_watermark)) {
    ledgers.insert_or_assign(id, std::move(*next));
  }
}

}  // namespace

// The checks run from identity to ownership, deployment, name and limits, and each returns before
// the first write. The metering ledger is left alone here: it opens through a later update, once
// the filesystem becomes available.
Result<Filesystem> MemFileStorage::create_filesystem(Filesystem filesystem) {
  return frame_.change(
      writes("create_filesystem"), [&] { return check_record_name("filesystem", filesystem.name); },
      [&](Inner& inner) -> Result<Filesystem> {
        auto& filesystems = inner.services->filesystems;
        if (filesystems.contains(filesystem.id)) return filesystem_exists(filesystem.id);
        // The project must exist under the tenant the row names; a project of another tenant reads
        // as not found, which does not reveal that it exists.
        TRY(owned(inner.tenancy->projects, filesystem.project_id, filesystem.tenant_id,
                  &Project::tenant_id));
        TRY(require_serving(inner.storage->dorvafs_deployments.find(filesystem.deployment_id)));
        // Names are compared within one project, so two projects may each have a filesystem named
        // `shared`.
        const auto siblings = filesystems_under(
            filesystems, filesystems.filesystems_by_project.ids(filesystem.project_id));
        TRY(check_filesystem_name(siblings, filesystem));
        // One delta serves both the check and the charge, so what is admitted is exactly what is
        // counted.
        const UsageDelta delta{.filesystems = 1, .filesystem_bytes = charged_size(filesystem)};
        TRY(check_limits(inner, filesystem.tenant_id, filesystem.project_id, delta));
        TRY(filesystems.put(filesystem.id, filesystem));
        // Comes after the `put`, whose failure returns early and would otherwise leave usage
        // charged for a row that was not stored.
        charge_usage(inner, filesystem.tenant_id, filesystem.project_id, delta,
                     filesystem.created_at);
        return filesystem;
      });
}

Result<Filesystem> MemFileStorage::update_filesystem(const Uuid& id, FilesystemChange change,
                                                     Time now) {
  return frame_.change(writes("update_filesystem"), [&](Inner& inner) -> Result<Filesystem> {
    auto& filesystems = inner.services->filesystems;
    // A copy, so a change refused further down leaves the stored row as it was.
    Filesystem changed = *TRY(stored(filesystems, id));
    // State and size are read before `apply` overwrites them; the deletion check and the usage
    // delta both need the old values.
    const FilesystemState before = changed.state;
    const int64_t old_size = charged_size(changed);
    TRY(changed.apply(change, now));
    const bool purge = change.is<FilesystemChange::BeginPurge>();
    // Looks at the step into `Deleting`, not at the state itself, so later changes to a filesystem
    // already being deleted are not held up by attachments. A purge is let through with
    // attachments in place.
    if (before != FilesystemState::Deleting && changed.state == FilesystemState::Deleting &&
        !purge &&
        !inner.services->filesystem_attachments.attachments_by_filesystem.ids(id).empty()) {
      return filesystem_attached(changed);
    }
    // `charged_size` counts a pending growth. Going from 8 to 16 GiB, `ResizeBegin` gives a delta
    // of 8 GiB, and the commit gives 0 because the size was already charged.
    const UsageDelta delta{.filesystem_bytes = charged_size(changed) - old_size};
    // Other changes skip the limits, so a resize that has begun can still be committed after a cap
    // is lowered.
    if (change.is<FilesystemChange::ResizeBegin>()) {
      TRY(check_limits(inner, changed.tenant_id, changed.project_id, delta));
    }
    // Uses the caller's `now`, as `apply` and the charge do, so row, ledger and usage agree on the
    // moment of the change.
    follow_ledger(*inner.ledger, id, changed, now);
    TRY(filesystems.put(id, changed));
    charge_usage(inner, changed.tenant_id, changed.project_id, delta, now);
    return changed;
  });
}

Result<> MemFileStorage::delete_filesystem(const Uuid& id) {
  return frame_.change(writes("delete_filesystem"), [&](Inner& inner) -> Result<> {
    auto& filesystems = inner.services->filesystems;
    const Filesystem* filesystem = filesystems.find(id);
    // A missing row counts as deleted, which lets a caller repeat the call.
    if (!filesystem) return {};
    TRY(check_removable(*filesystem));
    // Takes the row out by value, because the size and owners are needed below and `filesystem`
    // must not be used once its row is erased.
    const Filesystem gone = *filesystems.erase(id);
    // Passing no filesystem closes the ledger; its entry stays in the map after the row is gone.
    follow_ledger(*inner.ledger, id, std::nullopt, frame_.now());
    // Gives back one filesystem and the size charged for it, so usage returns to where it stood
    // before the create.
    charge_usage(inner, gone.tenant_id, gone.project_id,
                 {.filesystems = -1, .filesystem_bytes = -charged_size(gone)}, frame_.now());
    return {};
  });
}

Result<Filesystem> MemFileStorage::get_filesystem(const Uuid& id) {
  return frame_.look(reads("get_filesystem"), [&](const Inner& inner) -> Result<Filesystem> {
    return *TRY(stored(inner.services->filesystems, id));
  });
}

Result<std::vector<Filesystem>> MemFileStorage::list_filesystems() {
  return frame_.look(reads("list_filesystems"),
                     [&](const Inner& inner) -> Result<std::vector<Filesystem>> {
                       std::vector<Filesystem> all;
                       for (const auto& [id, f] : inner.services->filesystems) all.push_back(f);
                       return all;
                     });
}

Result<Page<Filesystem>> MemFileStorage::list_filesystems_page(std::optional<Uuid> after,
                                                               uint64_t limit) {
  return frame_.look(
      reads("list_filesystems_page"), [&](const Inner& inner) -> Result<Page<Filesystem>> {
        // `MAX_PAGE` is passed beside the caller's limit. A limit of 0 does not mean an empty
        // page: the tests get an item back for it.
        return index_page<Filesystem>(inner.services->filesystems, after, limit, MAX_PAGE);
      });
}

Result<std::vector<Filesystem>> MemFileStorage::list_project_filesystems(const Uuid& project_id) {
  return frame_.look(reads("list_project_filesystems"),
                     [&](const Inner& inner) -> Result<std::vector<Filesystem>> {
                       const auto& filesystems = inner.services->filesystems;
                       // Reads the project index without looking up the project, so an unknown
                       // project gives an empty list and not an error.
                       return filesystems_under(filesystems,
                                                filesystems.filesystems_by_project.ids(project_id));
                     });
}

}  // namespace corvel::store::mem
