/*
 * Gives disk requests their wire form and settles the type of a disk that was asked for without
 * one.
 */
#include "corveld-store/compute/new_disk.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(DiskRole, doc("What a disk is for."),
            MEMBER(Boot, "boot").doc("The disk the instance boots from, made from its image."),
            MEMBER(Data, "data").doc("A blank disk."));

CORVEL_RECORD(
    NewDisk, doc("One disk of an instance create or of a package's default disks."),
    FIELD(role).doc("`boot` or `data`."),
    FIELD(type).doc("`local`: a ZFS volume on the instance's node. `replicated`: a DorvaBlock "
                    "volume with copies on other nodes; a replicated boot disk is a clone of the "
                    "image. Left out, `storage_class` decides, and with neither the disk is "
                    "local."),
    FIELD(storage_class)
        .doc("The storage class the silo offers for this disk. It sets the type and tier, and "
             "the silo sets the copies."),
    FIELD(size_bytes)
        .doc("Bytes. A data disk needs it; for the boot disk it is the boot disk size, which a "
             "package sets instead."),
    FIELD(replicas).bounds(2, 3).doc(
        "Replicated only: copies of each block, 3 (the default) or 2."),
    FIELD(tier).doc("Replicated only: where each copy's write journal lives, `performance` (the "
                    "default) or `standard`."));

// Works on a copy and fills in nothing but the type: replicas, tier and size stay absent if they
// were absent. Calling it on its own result changes nothing, since the type is then set.
NewDisk NewDisk::with_type() const {
  NewDisk settled = *this;
  if (!settled.type) {
    // The class is read only when present. A disk with neither type nor class becomes Local; a
    // disk given as Local with a replicated class never gets here.
    settled.type = storage_class ? disk_type_of(*storage_class) : DiskType::Local;
  }
  return settled;
}

}  // namespace corvel::store
