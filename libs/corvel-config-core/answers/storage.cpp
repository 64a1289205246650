/*
 * Gives the storage types the texts and field names by which a document spells them, and answers
 * two questions about plain numbers: how few disks a vdev kind takes, and whether a value lies
 * within a bound. The records nest: a `StorageSpec` holds vdevs, a selector and a boot pool, and
 * its own vdevs and those of the boot pool are the same `VdevSpec`. Neither function tests the
 * limits that the texts state, such as the one mirror of a boot pool.
 */
#include "corvel-config-core/answers/storage.hpp"

#include "corvel-base/number.hpp"
#include "corvel-config-core/table.hpp"

namespace corvel::config {

CORVEL_ENUM(PoolLayout, doc("How the disks of a pool or a vdev are combined."),
            MEMBER(Mirror, "mirror").doc("Mirrored vdevs."),
            MEMBER(Raidz1, "raidz1").doc("Single-parity raidz."),
            MEMBER(Raidz2, "raidz2").doc("Double-parity raidz."),
            MEMBER(Raidz3, "raidz3").doc("Triple-parity raidz."),
            MEMBER(Stripe, "stripe").doc("No redundancy."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

CORVEL_RECORD(Bound, SETUP_RULES, doc("A numeric bound; at least one of its members is to be set."),
              FIELD(gte).doc("Greater than or equal."), FIELD(lte).doc("Less than or equal."));

CORVEL_RECORD(
    DiskSelector, SETUP_RULES,
    doc("A late-bound choice of disks by what they are rather than which ones they are."),
    FIELD(size_gb).doc("Capacity bound in decimal gigabytes, as drives are labelled."),
    FIELD(bus).doc("Bus as the host's disk inventory (`diskinfo`) reports it (`NVME`, `SCSI`, "
                   "...), in any letter case."),
    FIELD(ssd).doc("Solid-state or not."),
    FIELD(vendor).doc("Vendor, matched exactly, ignoring letter case and padding."),
    FIELD(product).doc("Product, matched exactly, ignoring letter case and padding."),
    FIELD(count).doc(
        "How many of the matching disks to use, spares included, taken in device order."));

CORVEL_RECORD(VdevSpec, SETUP_RULES, doc("One vdev of an explicit pool."),
              FIELD(kind).doc("How its disks are combined."),
              FIELD(disks).doc("Its disks, each by serial, WWN or device name."));

CORVEL_RECORD(BootPoolSpec, SETUP_RULES,
              doc("The pool the machine boots from, when it is not `zones`: one mirror, or one "
                  "disk alone (a `stripe` vdev of one disk) with no redundancy."),
              FIELD(vdevs).omit_empty().doc(
                  "Its vdev and the disks in it, named like the disks in `storage.vdevs`."));

CORVEL_RECORD(
    StorageSpec, SETUP_RULES, doc("The storage layout intent of one machine."),
    FIELD(layout).doc("Layout of the `zones` pool."), FIELD(spares).doc("Number of hot spares."),
    FIELD(vdevs).omit_empty().doc("An explicit pool: each vdev and the disks in it."),
    FIELD(spare_disks).omit_empty().doc("Hot spares, named like the disks in `vdevs`."),
    FIELD(select).doc("Narrows the disks from which `layout` builds the pool."),
    FIELD(boot).doc("A boot pool beside `zones`, on disks of its own."),
    FIELD(bootable).omit_empty().doc("Makes `zones` itself the pool the machine boots from, in "
                                     "place of a boot pool beside it (`boot`)."));

size_t minimum_disks(PoolLayout layout) {
  switch (layout) {
    case PoolLayout::Mirror:
      return 2;
    // The raidz kinds take their parity plus two disks, from 1 + 2 = 3 up to 3 + 2 = 5.
    case PoolLayout::Raidz1:
      return 3;
    case PoolLayout::Raidz2:
      return 4;
    case PoolLayout::Raidz3:
      return 5;
    // `Stripe` and `Unknown` both land here, so a result of 1 does not show that the layout was
    // recognised.
    default:
      return 1;
  }
}

// Both ends are inclusive and a missing end sets no limit, so a bound with neither end admits
// every value. With `gte` 900, `lte` 1000 and a unit of 1,000,000,000, the value 960,000,000,000
// passes and 1,000,000,000,001 fails at the upper end.
bool Bound::admits(uint64_t value, uint64_t unit) const {
  // The products saturate: an end too large for 64 bits becomes the largest number, where a
  // wrapped product could turn a high limit into a low one.
  return (!gte || value >= saturating_mul(*gte, unit)) &&
         (!lte || value <= saturating_mul(*lte, unit));
}

}  // namespace corvel::config
