// Legacy VMs kept whole by their uuid on the host and filed under their node, never under a
// managed instance's id; affinity rows replaced whole.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Checks the records of legacy VMs and the affinity rows, both written by upsert and replaced in
// full. The ids are built from a first and a last byte so that their sort order can be read off. A
// VM's record is followed through report, move and deletion, with the per-node listing expected to
// keep up, and an id that belongs to a managed instance is refused.
Uuid id(uint8_t first, uint8_t last) {
  Uuid made;
  made.bytes[0] = first;
  made.bytes[15] = last;
  return made;
}

const Uuid NODE_A = id(0xc0, 1);
const Uuid NODE_B = id(0xc0, 2);

// Keeps the order of the listing, so the comparisons check the order as well as the content.
std::vector<Uuid> ids(const std::vector<LegacyVm>& vms) {
  std::vector<Uuid> out;
  for (const LegacyVm& vm : vms) out.push_back(vm.vesprix_uuid);
  return out;
}

class LegacyVms : public StoreTest {
 protected:
  InstanceStore& instances = store.instances();
};

TEST_F(LegacyVms, RecordsFollowTheirNodeAndAreReplacedWhole) {
  // Inserted as late, early, other but listed by id: the first bytes 0x01, 0x05 and 0x10 decide,
  // and the 0xff at the end of `early` does not count against it.
  const Uuid late = id(0x10, 0), early = id(0x01, 0xff), other = id(0x05, 0);
  instances.upsert_legacy_vm({.vesprix_uuid = late, .host_cn_uuid = NODE_A, .alias = "late"})
      .value();
  instances.upsert_legacy_vm({.vesprix_uuid = early, .host_cn_uuid = NODE_A}).value();
  instances.upsert_legacy_vm({.vesprix_uuid = other, .host_cn_uuid = NODE_B}).value();
  EXPECT_EQ(ids(instances.list_legacy_vms().value()), (std::vector<Uuid>{early, other, late}));
  EXPECT_EQ(ids(instances.list_legacy_vms_for_cn(NODE_A).value()),
            (std::vector<Uuid>{early, late}));

  // A second report replaces the first whole; a move leaves the old node's set.
  instances.upsert_legacy_vm({.vesprix_uuid = late, .host_cn_uuid = NODE_B}).value();
  // The second report had no alias, so the old one must not survive. A merge would have kept
  // "late".
  EXPECT_EQ(instances.get_legacy_vm(late).value()->alias, std::nullopt);
  EXPECT_EQ(ids(instances.list_legacy_vms_for_cn(NODE_B).value()),
            (std::vector<Uuid>{other, late}));
  instances.delete_legacy_vm(early).value();
  EXPECT_TRUE(instances.list_legacy_vms_for_cn(NODE_A).value().empty());
  store.inspect([](const Inner& inner) {
    // One VM moved away and the other was deleted, so the node's key has to vanish and not remain
    // with an empty set.
    EXPECT_FALSE(inner.compute->legacy_vms.legacy_vms_by_cn.entries().contains(NODE_A));
  });
  // Deleting a record that is already gone succeeds and changes nothing, so a repeated deletion is
  // no error.
  EXPECT_UNCHANGED(store, instances.delete_legacy_vm(early).value());
  EXPECT_EQ(instances.get_legacy_vm(early).value(), std::nullopt);
}

TEST_F(LegacyVms, AManagedInstancesIdIsRefused) {
  const Uuid zone = id(0x20, 1);
  instances.upsert_legacy_vm({.vesprix_uuid = zone, .host_cn_uuid = NODE_A, .alias = "old"})
      .value();
  // The instance is seeded after the legacy record, because the upsert would be refused the other
  // way round.
  store.seed([&](Inner& inner) { (void)inner.compute->instances.put(zone, {.id = zone}); });
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(
          store_text(instances.upsert_legacy_vm({.vesprix_uuid = zone, .host_cn_uuid = NODE_B})),
          fmt::format("conflict: vesprix_uuid {} already exists as a managed Instance", zone)));
  // The refusal stops new reports, while the record from before stays readable and unchanged.
  EXPECT_EQ(instances.get_legacy_vm(zone).value()->alias, "old");
}

TEST_F(LegacyVms, AffinityRowsAreReplacedWhole) {
  // No instance of this id is created here, and the row is accepted all the same. Before the first
  // write the read gives an empty value and not an error.
  const Uuid instance = id(0x30, 1);
  EXPECT_EQ(instances.get_instance_affinity(instance).value(), std::nullopt);
  instances.put_instance_affinity({.instance_id = instance, .updated_by = "ann"}).value();
  instances.put_instance_affinity({.instance_id = instance, .updated_by = "bob"}).value();
  EXPECT_EQ(instances.get_instance_affinity(instance).value()->updated_by, "bob");
}

}  // namespace
}  // namespace corvel::store::mem
