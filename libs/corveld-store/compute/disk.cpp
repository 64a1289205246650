#include "corveld-store/compute/disk.hpp"

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(DiskKind,
            doc("What a disk is for. Only `boot` disks exist today, each created automatically "
                "from the instance's image when the instance is created; `data` is reserved for "
                "the later multi-disk attach."),
            MEMBER(Boot, "boot")
                .doc("Bootable; created from an image. The instance boots from "
                     "this disk on its first start."),
            MEMBER(Data, "data")
                .doc("Blank persistent storage attached to the instance. Reserved "
                     "for the later multi-disk attach; nothing uses it yet."));

CORVEL_RECORD(DiskBacking::DorvaBlock, FIELD(volume), FIELD(n), FIELD(tier), FIELD(kept_zvol));
CORVEL_RECORD(DiskBacking::MovingToDorvaBlock, FIELD(volume), FIELD(n), FIELD(tier),
              FIELD(switching));
CORVEL_UNION(DiskBacking, internal("kind"), ALTERNATIVE(Zvol, "zvol"),
             ALTERNATIVE(DorvaBlock, "dorva_block"),
             ALTERNATIVE(MovingToDorvaBlock, "moving_to_dorva_block"),
             ALTERNATIVE(Unknown, "unknown").catch_all());

CORVEL_RECORD(
    Disk,
    doc("One disk of one instance. This record is the metadata view; the content (a ZFS dataset, "
        "a dorvafs object or the like) is materialised by the node agent at provisioning time. "
        "Attaching data disks beyond the boot disk comes later, and the wire shape stays the same "
        "then: a disk of kind `data` carries a strict superset of what a `boot` disk carries, "
        "once `source_image_id` may be null."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(instance_id), FIELD(name),
    FIELD(description), FIELD(kind),
    FIELD(size_bytes)
        .doc("Total size of the disk in bytes. A boot disk created without an explicit size gets "
             "the default boot-disk size, computed from the instance's image; data disks will "
             "take an explicit size given by the operator."),
    FIELD(source_image_id)
        .defaulted()
        .doc("The image the boot disk was created from: set for a boot disk made from a "
             "registered image, null for a blank data disk. Nothing produces null yet; the type "
             "allows it for data disks."),
    FIELD(created_at), FIELD(backing).defaulted().unpublished());

CORVEL_RECORD(DiskView,
              doc("A disk as the API returns it: the class it is sold as and, for a replicated "
                  "disk, how many copies of it are held."),
              FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(instance_id), FIELD(name),
              FIELD(description), FIELD(kind), FIELD(size_bytes), FIELD(source_image_id),
              FIELD(created_at), FIELD(storage_class),
              FIELD(copies).doc(
                  "Absent for a local disk; for a replicated disk, the number of copies kept."));

std::string backing_text(const DiskBacking& backing) {
  return backing.match(
      [](const DiskBacking::Zvol&) { return std::string("Zvol"); },
      [](const DiskBacking::DorvaBlock& b) {
        return fmt::format("DorvaBlock {{ volume: {}, n: {}, tier: {}, kept_zvol: {} }}",
                           b.volume.to_string(), b.n, b.tier, b.kept_zvol);
      },
      [](const DiskBacking::MovingToDorvaBlock& b) {
        return fmt::format("MovingToDorvaBlock {{ volume: {}, n: {}, tier: {}, switching: {} }}",
                           b.volume.to_string(), b.n, b.tier, b.switching);
      },
      [](const DiskBacking::Unknown&) { return std::string("Unknown"); });
}

Result<> check_backing(const Disk& disk, const DiskBacking& expected) {
  if (disk.backing == expected) return {};
  return conflict("disk {} backing is {}, not {}", disk.id.to_string(), backing_text(disk.backing),
                  backing_text(expected));
}

Result<bool> check_growth(const Disk& disk, uint64_t size_bytes, bool to_image) {
  if (to_image) {
    if (!disk.backing.is<DiskBacking::DorvaBlock>() || disk.kind != DiskKind::Boot)
      return conflict("only a boot disk on DorvaBlock grows to its image");
    if (size_bytes == disk.size_bytes) return false;
  } else if (!disk.backing.is<DiskBacking::Zvol>()) {
    return conflict("only a disk on a ZFS volume can be resized");
  }
  if (size_bytes <= disk.size_bytes) {
    return conflict("disk resize must grow: requested {} <= current {}", size_bytes,
                    disk.size_bytes);
  }
  return true;
}

}  // namespace corvel::store
