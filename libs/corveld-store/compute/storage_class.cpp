/*
 * Describes the storage class types to the record layer, converts between a class and its disk
 * type and journal tier, and checks a silo's policy. `tier_of` and `replicated_class` undo each
 * other for the two replicated classes; a local disk has no tier to convert back from.
 */
#include "corveld-store/compute/storage_class.hpp"

#include <algorithm>

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(DataDiskTier, doc("The journal tier of a data disk's replicated volume."),
            MEMBER(Performance, "performance")
                .doc("Journals on power-loss-protected NVMe drives. The default."),
            MEMBER(Standard, "standard").doc("Journals in files on the node's pool."));

CORVEL_ENUM(
    DiskType, doc("Where a disk's blocks live."),
    MEMBER(Local, "local").doc("A ZFS volume on the instance's node."),
    MEMBER(Replicated, "replicated").doc("A DorvaBlock volume, replicated to other nodes."));

CORVEL_ENUM(StorageClass,
            doc("What a disk is sold as: local, or replicated with its journals on the standard or "
                "the performance tier."),
            MEMBER(Local, "local").doc("A ZFS volume on the instance's node."),
            MEMBER(ReplicatedStandard, "replicated_standard")
                .doc("A DorvaBlock volume, its journals in files on each node's pool."),
            MEMBER(ReplicatedPerformance, "replicated_performance")
                .doc("A DorvaBlock volume, its journals on power-loss-protected NVMe."));

// The bounds on `copies` and the test in `validate` state the same limits, so a change to one
// needs the other.
CORVEL_RECORD(StorageClassPolicy, doc("The storage classes a silo offers its tenants."),
              FIELD(enabled).doc("The classes a create in this silo may use."),
              FIELD(copies).bounds(2, 3).doc("Copies of each block of a replicated disk: 2 or 3."));

uint8_t tier_code(std::optional<DataDiskTier> tier) {
  // An empty optional compares unequal to `Standard`, so no tier falls to code 1 with
  // `Performance`.
  return tier == DataDiskTier::Standard ? 2 : 1;
}

DiskType disk_type_of(StorageClass storage_class) {
  return storage_class == StorageClass::Local ? DiskType::Local : DiskType::Replicated;
}

std::optional<DataDiskTier> tier_of(StorageClass storage_class) {
  switch (storage_class) {
    case StorageClass::Local:
      return std::nullopt;
    case StorageClass::ReplicatedStandard:
      return DataDiskTier::Standard;
    case StorageClass::ReplicatedPerformance:
      return DataDiskTier::Performance;
  }
  // Reached only by a value outside the enumerators. With no `default` above, a compiler can warn
  // when a new class lacks a case.
  return std::nullopt;
}

StorageClass replicated_class(DataDiskTier tier) {
  return tier == DataDiskTier::Standard ? StorageClass::ReplicatedStandard
                                        : StorageClass::ReplicatedPerformance;
}

bool StorageClassPolicy::offers(StorageClass storage_class) const {
  return std::ranges::find(enabled, storage_class) != enabled.end();
}

std::optional<StorageClass> StorageClassPolicy::default_replicated() const {
  // This list sets the preference. A policy offering all three classes gives
  // `ReplicatedPerformance`, one with `Local` and `ReplicatedStandard` gives the latter, and
  // `Local` alone gives none.
  for (auto candidate : {StorageClass::ReplicatedPerformance, StorageClass::ReplicatedStandard}) {
    if (offers(candidate)) return candidate;
  }
  return std::nullopt;
}

Result<> StorageClassPolicy::validate() const {
  if (enabled.empty()) return fail("storage_classes.enabled must name at least one class");
  for (auto it = enabled.begin(); it != enabled.end(); ++it) {
    // Searching from the next element keeps an entry from matching itself. `Local,
    // ReplicatedStandard, Local` is refused at the first entry.
    if (std::find(std::next(it), enabled.end(), *it) != enabled.end()) {
      return fail("storage_classes.enabled names a class twice");
    }
  }
  // Checked even when only `Local` is enabled, where no replicated disk would use the number.
  if (copies != 2 && copies != 3) return fail("storage_classes.copies must be 2 or 3");
  return {};
}

}  // namespace corvel::store
