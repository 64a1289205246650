// A disk's growth: resized on a ZFS volume or grown to its image on DorvaBlock, paid for within
// the tenant's limits when its instance is the tenant's own, with its ledger stepped to the new
// size.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/disk_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t GIB = uint64_t{1} << 30;

Uuid id(uint8_t n) {
  return test_id(0xd9, n);
}

const Uuid VM = id(1);
const Uuid NAT = id(2);   // the platform's instance, in the tenant's project
const Uuid GONE = id(3);  // an instance with no record

// The disks, each 10 GiB.
const Uuid ZVOL = id(10);        // VM's data disk on a ZFS volume
const Uuid CLONE = id(11);       // VM's boot disk cloned onto DorvaBlock
const Uuid BLOCK_DATA = id(12);  // VM's data disk on DorvaBlock
const Uuid MOVING = id(13);      // VM's data disk on its way to DorvaBlock
const Uuid ZVOL_BOOT = id(14);   // VM's boot disk on a ZFS volume
const Uuid NAT_DISK = id(15);    // NAT's disk on a ZFS volume
const Uuid ORPHAN = id(16);      // GONE's disk on a ZFS volume

class DiskGrowth : public StoreTest {
 protected:
  void SetUp() override {
    const Uuid silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
    project = store.tenancy().create_project(tenant, {.name = "web"}).value().id;
    const DiskBacking block = DiskBacking::DorvaBlock{.volume = id(90)};
    store.seed([&](Inner& inner) {
      const Instance vm{.id = VM, .tenant_id = tenant, .project_id = project, .name = "vm"};
      (void)inner.compute->instances.put(VM, vm);
      Instance nat = vm;
      nat.id = NAT;
      nat.name = "nat";
      nat.provenance = InstanceProvenance::PlatformNatGateway;
      (void)inner.compute->instances.put(NAT, nat);

      const auto disk = [&](const Uuid& disk_id, const Uuid& instance, DiskKind kind,
                            DiskBacking backing) {
        const Disk made{.id = disk_id,
                        .tenant_id = tenant,
                        .project_id = project,
                        .instance_id = instance,
                        .kind = kind,
                        .size_bytes = 10 * GIB,
                        .backing = std::move(backing)};
        (void)inner.compute->disks.put(disk_id, made);
        apply_disk_ledgers(inner, disk_id, made, instance, clock.now());
      };
      disk(ZVOL, VM, DiskKind::Data, DiskBacking::Zvol{});
      disk(CLONE, VM, DiskKind::Boot, block);
      disk(BLOCK_DATA, VM, DiskKind::Data, block);
      disk(MOVING, VM, DiskKind::Data, DiskBacking::MovingToDorvaBlock{.volume = id(91)});
      disk(ZVOL_BOOT, VM, DiskKind::Boot, DiskBacking::Zvol{});
      disk(NAT_DISK, NAT, DiskKind::Data, DiskBacking::Zvol{});
      disk(ORPHAN, GONE, DiskKind::Data, DiskBacking::Zvol{});
      charge_usage(inner, tenant, project,
                   {.instance_count = 1, .disk_bytes = static_cast<int64_t>(50 * GIB)},
                   clock.now());
    });
  }

  /// The tenant's disk bytes, which are its one project's.
  uint64_t disk_bytes() {
    uint64_t bytes = 0;
    store.inspect([&](const Inner& inner) {
      bytes = inner.ledger->tenant_usage.find(tenant)->totals.disk_bytes;
      EXPECT_EQ(inner.ledger->project_usage.find(project)->totals.disk_bytes, bytes);
    });
    return bytes;
  }

  /// The disk's size steps in its one ledger, in GiB.
  std::vector<uint64_t> steps(const Uuid& disk) {
    std::vector<uint64_t> gib;
    for (const DiskLedger& ledger : disks.list_disk_ledgers().value()) {
      if (ledger.disk_id != disk) continue;
      for (const LedgerSize& size : ledger.ledger.sizes) gib.push_back(size.size_bytes / GIB);
    }
    return gib;
  }

  void cap_disk_bytes(uint64_t bytes) {
    store.seed([&](Inner& inner) {
      ProjectCap cap{.tenant_id = tenant, .project_id = project};
      cap.limits.set(Dimension::DiskBytes, Limit::of(bytes));
      ASSERT_TRUE(inner.ledger->project_caps.put(project, cap));
    });
  }

  void suspend() {
    store.tenancy()
        .put_tenant_standing(tenant, StandingStatus::Suspended, AdmissionRequirement::EmailOnly,
                             std::nullopt, std::nullopt, StandingActor::System{}, std::nullopt,
                             {.id = id(80), .payload = {}})
        .value();
  }

  DiskStore& disks = store.disks();
  Uuid tenant, project;
};

TEST_F(DiskGrowth, AResizeIsPaidForWithinTheLimitsAndStepsTheLedger) {
  clock.sleep(2h);
  const Disk grown = disks.resize_disk(ZVOL, 30 * GIB).value();
  EXPECT_EQ(grown.size_bytes, 30 * GIB);
  EXPECT_EQ(disks.get_disk(ZVOL).value(), grown);
  EXPECT_EQ(disk_bytes(), 70 * GIB);
  EXPECT_EQ(steps(ZVOL), (std::vector<uint64_t>{10, 30}));

  // The project may hold 80 GiB: 20 more is too many, 10 more fills it.
  cap_disk_bytes(80 * GIB);
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(disks.resize_disk(ZVOL, 50 * GIB)),
                                    "disk_bytes limit exceeded (ProjectCap): 75161927680 in use "
                                    "plus 21474836480 requested exceeds 85899345920"));
  clock.sleep(1h);
  ASSERT_TRUE(disks.resize_disk(ZVOL, 40 * GIB));
  EXPECT_EQ(disk_bytes(), 80 * GIB);
  EXPECT_EQ(steps(ZVOL), (std::vector<uint64_t>{10, 30, 40}));
}

TEST_F(DiskGrowth, ACloneGrowsToItsImageOnceAndItsSizeAgainChangesNothing) {
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(disks.grow_clone_boot_disk(CLONE, 10 * GIB).value().size_bytes, 10 * GIB));
  clock.sleep(1h);
  EXPECT_EQ(disks.grow_clone_boot_disk(CLONE, 12 * GIB).value().size_bytes, 12 * GIB);
  EXPECT_EQ(disk_bytes(), 52 * GIB);
  EXPECT_EQ(steps(CLONE), (std::vector<uint64_t>{10, 12}));

  // At its size it asks nothing of the limits, even of a tenant that may not provision.
  suspend();
  EXPECT_UNCHANGED(store, EXPECT_TRUE(disks.grow_clone_boot_disk(CLONE, 12 * GIB)));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(disks.grow_clone_boot_disk(CLONE, 13 * GIB)),
                                    "tenant " + tenant.to_string() + " may not provision"));
}

TEST_F(DiskGrowth, ThePlatformsDiskAndAnOrphanGrowUncountedWhateverTheStanding) {
  suspend();
  clock.sleep(1h);
  for (const Uuid& disk : {NAT_DISK, ORPHAN}) {
    EXPECT_EQ(disks.resize_disk(disk, 20 * GIB).value().size_bytes, 20 * GIB);
    EXPECT_EQ(steps(disk), (std::vector<uint64_t>{10, 20}));
  }
  EXPECT_EQ(disk_bytes(), 50 * GIB);
}

TEST_F(DiskGrowth, AGrowthThatMayNotHappenIsRefusedWithNothingChanged) {
  const std::string zfs_only = "conflict: only a disk on a ZFS volume can be resized";
  const std::string clones_only = "conflict: only a boot disk on DorvaBlock grows to its image";
  const auto must_grow = [](uint64_t requested) {
    return fmt::format("conflict: disk resize must grow: requested {} <= current {}", requested,
                       10 * GIB);
  };
  const struct {
    Uuid disk;
    uint64_t size;
    bool to_image;
    std::string text;
  } cases[] = {
      {id(99), 20 * GIB, false, "not found"},
      {id(99), 20 * GIB, true, "not found"},
      {ZVOL, 10 * GIB, false, must_grow(10 * GIB)},
      {ZVOL, 1, false, must_grow(1)},
      {CLONE, 20 * GIB, false, zfs_only},
      {MOVING, 20 * GIB, false, zfs_only},
      {ZVOL_BOOT, 20 * GIB, true, clones_only},
      {BLOCK_DATA, 20 * GIB, true, clones_only},
      {MOVING, 20 * GIB, true, clones_only},
      {CLONE, 10 * GIB - 1, true, must_grow(10 * GIB - 1)},
      // The backing and kind are checked before the size.
      {CLONE, 1, false, zfs_only},
      {ZVOL, 1, true, clones_only},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(store, {
      const Result<Disk> grown = c.to_image ? disks.grow_clone_boot_disk(c.disk, c.size)
                                            : disks.resize_disk(c.disk, c.size);
      EXPECT_EQ(store_text(grown), c.text) << c.text;
    });
  }
}

}  // namespace
}  // namespace corvel::store::mem
