// The disks of the in-memory store, their growth and backings, their metering ledgers and the
// rollup watermark.
#include "corveld-store/contract/disk_store.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/disks/grow_disk.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

// Serves the disk operations over the shared in-memory state. Reads go through frame_.look, which
// passes a const Inner, and changes through frame_.change, which passes a mutable one; both name
// their operation. Results are copies, so callers hold no pointers into the state.
class MemDisks final : public DiskStore {
 public:
  explicit MemDisks(Frame& frame) : frame_(frame) {}

  Result<std::optional<Disk>> get_disk(const Uuid& id) override;
  Result<std::vector<Disk>> list_all_disks() override;
  Result<Page<Disk>> list_disks_page(const Uuid& instance_id, const std::optional<Uuid>& after,
                                     uint64_t limit) override;
  Result<std::vector<Disk>> list_disks_for_instance(const Uuid& instance_id) override;
  Result<Disk> resize_disk(const Uuid& id, uint64_t size_bytes) override;
  Result<Disk> grow_clone_boot_disk(const Uuid& id, uint64_t size_bytes) override;
  Result<Disk> set_disk_backing(const Uuid& id, const DiskBacking& expected,
                                const DiskBacking& backing) override;
  Result<std::vector<DiskLedger>> list_disk_ledgers() override;
  Result<> prune_disk_ledgers(Time before) override;
  Result<std::optional<Time>> get_disk_rollup_watermark() override;
  Result<> set_disk_rollup_watermark(std::optional<Time> watermark) override;

 private:
  // Borrowed, not owned: the frame must outlive this store.
  Frame& frame_;
};

}  // namespace

std::unique_ptr<DiskStore> make_disk_store(Frame& frame) {
  return std::make_unique<MemDisks>(frame);
}

Result<std::optional<Disk>> MemDisks::get_disk(const Uuid& id) {
  return frame_.look(reads("get_disk"), [&](const Inner& inner) -> Result<std::optional<Disk>> {
    // A missing disk is an empty optional here, whereas the operations that change a disk fail
    // with an error.
    return copy_if_stored(inner.compute->disks, id);
  });
}

Result<std::vector<Disk>> MemDisks::list_all_disks() {
  return frame_.look(reads("list_all_disks"), [](const Inner& inner) -> Result<std::vector<Disk>> {
    std::vector<Disk> disks;
    for (const auto& [id, disk] : inner.compute->disks) disks.push_back(disk);
    return disks;
  });
}

Result<Page<Disk>> MemDisks::list_disks_page(const Uuid& instance_id,
                                             const std::optional<Uuid>& after, uint64_t limit) {
  return frame_.look(reads("list_disks_page"), [&](const Inner& inner) -> Result<Page<Disk>> {
    const Disks& disks = inner.compute->disks;
    // The instance's ids come from the index and each record is looked up only for the page. An id
    // without a record would be left out of the items but still counted, and the cursor would move
    // past it.
    return index_page<Disk>(disks.disks_by_instance.ids(instance_id), after, limit, MAX_PAGE,
                            [&](const Uuid& id) { return disks.find(id); });
  });
}

Result<std::vector<Disk>> MemDisks::list_disks_for_instance(const Uuid& instance_id) {
  return frame_.look(reads("list_disks_for_instance"),
                     [&](const Inner& inner) -> Result<std::vector<Disk>> {
                       const Disks& disks = inner.compute->disks;
                       std::vector<Disk> found;
                       for (const Uuid& id : disks.disks_by_instance.ids(instance_id)) {
                         // Guards against an id in the index that has no record, which is skipped
                         // instead of failing the whole listing.
                         if (const Disk* disk = disks.find(id)) found.push_back(*disk);
                       }
                       return found;
                     });
}

Result<Disk> MemDisks::resize_disk(const Uuid& id, uint64_t size_bytes) {
  return frame_.change(writes("resize_disk"), [&](Inner& inner) -> Result<Disk> {
    // With false the disk must really grow: asking a 10 GiB disk for 10 GiB is a conflict. The
    // checks, the limits, the usage charge and the ledger step all happen in grow_disk, inside
    // this one change.
    return grow_disk(inner, id, size_bytes, false, frame_.now());
  });
}

Result<Disk> MemDisks::grow_clone_boot_disk(const Uuid& id, uint64_t size_bytes) {
  return frame_.change(writes("grow_clone_boot_disk"), [&](Inner& inner) -> Result<Disk> {
    // With true only a boot disk on DorvaBlock qualifies, and asking for its present size returns
    // it unchanged, so a repeated call succeeds without consulting the limits.
    return grow_disk(inner, id, size_bytes, true, frame_.now());
  });
}

// Acts as a compare-and-set: the backing is replaced only if check_backing accepts the current one
// against the expected one.
Result<Disk> MemDisks::set_disk_backing(const Uuid& id, const DiskBacking& expected,
                                        const DiskBacking& backing) {
  return frame_.change(writes("set_disk_backing"), [&](Inner& inner) -> Result<Disk> {
    // in_place() does not refile index keys, so this direct edit is valid only while no index of
    // the disks is keyed by the backing.
    Disk* disk = TRY(stored(inner.compute->disks.in_place(), id));
    // Comes before the check on purpose of order: after a successful move from A to B, repeating
    // the same call finds B, no longer matches the expected A, and still succeeds with no second
    // ledger update.
    if (disk->backing == backing) return *disk;
    TRY(check_backing(*disk, expected));
    disk->backing = backing;
    const Disk changed = *disk;
    // The ledgers are updated within the same change as the record, so no reader of the state sees
    // the new backing with the old ledger.
    apply_disk_ledgers(inner, id, changed, std::nullopt, frame_.now());
    return changed;
  });
}

Result<std::vector<DiskLedger>> MemDisks::list_disk_ledgers() {
  return frame_.look(reads("list_disk_ledgers"),
                     [](const Inner& inner) -> Result<std::vector<DiskLedger>> {
                       std::vector<DiskLedger> ledgers;
                       for (const auto& [key, ledger] : inner.ledger->disk_ledgers)
                         ledgers.push_back(ledger);
                       return ledgers;
                     });
}

Result<> MemDisks::prune_disk_ledgers(Time before) {
  return frame_.change(writes("prune_disk_ledgers"), [&](Inner& inner) -> Result<> {
    // Ledgers of disks that are not deleted have no deleted_at and are kept whatever their age.
    // The bound is exclusive: with a cutoff of 12:00, a disk deleted at 11:59 loses its ledger and
    // one deleted at exactly 12:00 keeps it.
    std::erase_if(inner.ledger->disk_ledgers, [&](const auto& entry) {
      const auto& deleted_at = entry.second.ledger.deleted_at;
      return deleted_at && *deleted_at < before;
    });
    return {};
  });
}

Result<std::optional<Time>> MemDisks::get_disk_rollup_watermark() {
  return frame_.look(reads("get_disk_rollup_watermark"),
                     [](const Inner& inner) -> Result<std::optional<Time>> {
                       return inner.ledger->disk_rollup_watermark;
                     });
}

Result<> MemDisks::set_disk_rollup_watermark(std::optional<Time> watermark) {
  return frame_.change(writes("set_disk_rollup_watermark"), [&](Inner& inner) -> Result<> {
    auto& stored = inner.ledger->disk_rollup_watermark;
    // The watermark only moves forward. With 10:00 stored, 11:00 replaces it, while 09:00, 10:00
    // or an empty value leaves it alone; the call reports success either way, so a caller that
    // needs the effective value must read it back.
    if (watermark && (!stored || *stored < *watermark)) stored = watermark;
    return {};
  });
}

}  // namespace corvel::store::mem
