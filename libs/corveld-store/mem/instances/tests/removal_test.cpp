// The end of an instance with everything that is its alone, and the change of its shape, both
// moving the tenant's usage under its limits.
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/tests/held_address.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// The shift is done in 64 bits because the sizes below, up to 512 GiB, do not fit in 32.
constexpr uint64_t GIB = uint64_t{1} << 30;

// The numbers are split by kind: 1 and 2 are instances, 10 and 11 NICs, 20 and 21 disks, 30 the
// floating IP, 40 and 41 filesystem attachments, and 50 the host. 9 is an instance that is never
// stored.
Uuid id(uint8_t n) {
  return test_id(0x7e, n);
}

const Uuid VM = id(1);
const Uuid PLATFORM = id(2);

class Removal : public StoreTest {
 protected:
  // The silo, tenant and project are made through the store, each needing the id of the one
  // before. The instances and what hangs on them are written straight into the state, so nothing
  // charges usage for them and the charge at the end has to do it by hand.
  void SetUp() override {
    silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
    project = store.tenancy().create_project(tenant, {.name = "web"}).value().id;
    store.seed([&](Inner& inner) {
      const Instance vm{.id = VM,
                        .tenant_id = tenant,
                        .project_id = project,
                        .name = "vm",
                        .cpu = 2,
                        .memory_bytes = 4 * GIB,
                        .host_cn_uuid = id(50),
                        .state = LifecycleState::Running{}};
      (void)inner.compute->instances.put(VM, vm);
      // A copy of the VM with the same tenant, project, host and shape, so a difference in how
      // usage is counted can come only from its provenance. It needs a name of its own because
      // names are indexed by project and name.
      Instance platform = vm;
      platform.id = PLATFORM;
      platform.name = "nat";
      platform.provenance = InstanceProvenance::PlatformNatGateway;
      (void)inner.compute->instances.put(PLATFORM, platform);
      // The number appears in both addresses: 10 gives a MAC ending in 0a and the address
      // 10.0.0.10. The delete test looks that MAC up by its text.
      for (uint8_t n : {10, 11}) {
        (void)inner.net->nics.put(id(n), Nic{.id = id(n),
                                             .instance_id = VM,
                                             .mac = fmt::format("02:00:00:00:00:{:02x}", n),
                                             .primary_ipv4 = Ipv4Addr{0x0a000000u + n}});
      }
      for (uint8_t n : {20, 21}) {
        const Disk disk{.id = id(n),
                        .tenant_id = tenant,
                        .project_id = project,
                        .instance_id = VM,
                        .size_bytes = 10 * GIB};
        (void)inner.compute->disks.put(disk.id, disk);
        // Opens the ledger of each disk that the delete test later expects to find closed.
        apply_disk_ledgers(inner, disk.id, disk, VM, clock.now());
      }
      (void)inner.net->floating_ips.put(
          id(30), FloatingIp{.id = id(30),
                             .project_id = project,
                             .name = "front",
                             .address = held(inner, "203.0.113.30", "floating_ip", id(30)),
                             .attached_to = FloatingIpAttachment{VM, id(10), clock.now()},
                             .hosted_cn = id(50)});
      // Must match the records above: one VM with 2 CPUs and 4 GiB, and two disks of 10 GiB each.
      // The platform instance is left out on purpose, as it counts nothing.
      charge_usage(inner, tenant, project,
                   {.instance_count = 1,
                    .cpu = 2,
                    .memory_bytes = static_cast<int64_t>(4 * GIB),
                    .disk_bytes = static_cast<int64_t>(20 * GIB)},
                   clock.now());
    });
  }

  /// The tenant's totals, which but for its count of projects are its one project's.
  UsageTotals usage() {
    UsageTotals totals;
    // Both rows are read under one lock, so they belong to the same moment and can be compared.
    store.inspect([&](const Inner& inner) {
      totals = inner.ledger->tenant_usage.find(tenant)->totals;
      EXPECT_EQ(totals.projects, 1U);
      // Cleared after it has been checked, since the project's row has no projects to count. It
      // also lets a tenant with nothing left compare equal to an empty total.
      totals.projects = 0;
      EXPECT_EQ(inner.ledger->project_usage.find(project)->totals, totals);
    });
    return totals;
  }

  // Under this standing growth is refused, so a reshape that still succeeds was not held to the
  // limits.
  void suspend() {
    store.tenancy()
        .put_tenant_standing(tenant, StandingStatus::Suspended, AdmissionRequirement::EmailOnly,
                             std::nullopt, std::nullopt, StandingActor::System{}, std::nullopt,
                             {.id = id(90), .payload = {}})
        .value();
  }

  InstanceStore& instances = store.instances();
  Uuid silo, tenant, project;
};

TEST_F(Removal, ADeleteTakesTheInstancesOwnRecordsAndGivesBackItsUsage) {
  // Without force a Running instance is not deletable, and the refusal must leave every record in
  // place.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(instances.delete_instance(VM, false)),
                                    "conflict: instance " + VM.to_string() +
                                        " is not deletable in state Running; stop it first or "
                                        "pass ?force=true"));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(instances.delete_instance(id(9), true)), "not found"));
  store.seed([](Inner& inner) {
    (void)inner.services->filesystem_attachments.put(
        id(40), FilesystemAttachment{.id = id(40), .instance_id = id(9)});
    (void)inner.services->filesystem_attachments.put(
        id(41), FilesystemAttachment{.id = id(41), .instance_id = VM});
  });
  // Force overrides the state but not an attachment. Id 9 answered "not found" above and now
  // answers with the conflict, so attachments are checked before the instance is looked up.
  for (const Uuid& attached : {VM, id(9)}) {  // also an instance that is gone
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(instances.delete_instance(attached, true)),
                                      "conflict: instance " + attached.to_string() +
                                          " still has filesystems attached"));
  }
  // Only the VM's own attachment goes. The one of id 9 stays, and must not hold up the VM's
  // delete.
  store.seed([](Inner& inner) { inner.services->filesystem_attachments.erase(id(41)); });
  // Armed for a single call: the delete on the next line fails and changes nothing, and the real
  // one further down goes through.
  store.fail_next("delete_instance", 1);
  EXPECT_UNCHANGED(store, EXPECT_FALSE(instances.delete_instance(VM, true)));

  // Sets the time of the delete apart from the seeded stamps, so the checks on `deleted_at` and
  // `updated_at` cannot pass on old values.
  clock.sleep(1h);
  ASSERT_TRUE(instances.delete_instance(VM, true));
  EXPECT_EQ(store_text(instances.get_instance(VM)), "not found");
  // The 20 GiB of disks are given back along with the instance, its CPUs and its memory.
  EXPECT_EQ(usage(), UsageTotals{});
  store.inspect([&](const Inner& inner) {
    EXPECT_TRUE(inner.net->nics.nics_by_instance.ids(VM).empty());
    EXPECT_FALSE(inner.net->nics.nic_macs.contains("02:00:00:00:00:0a"));
    EXPECT_TRUE(inner.compute->disks.disks_by_instance.ids(VM).empty());
    EXPECT_FALSE(inner.compute->instances.instance_names.contains(OwnerName{project, "vm"}));
    // The platform instance sits on the same host, so the index by host must lose the VM alone.
    EXPECT_TRUE(inner.compute->instances.instances_by_cn.ids(id(50)).contains(PLATFORM));
    // Ledgers outlive their disks: both rows remain and are stamped with the time of the delete.
    ASSERT_EQ(inner.ledger->disk_ledgers.size(), 2U);
    for (const auto& [key, ledger] : inner.ledger->disk_ledgers)
      EXPECT_EQ(ledger.ledger.deleted_at, clock.now());
    // The floating IP belongs to the project, so it survives the instance. It loses only its
    // attachment and its host, and is stamped as changed.
    const FloatingIp& ip = *inner.net->floating_ips.find(id(30));
    EXPECT_EQ(ip.attached_to, std::nullopt);
    EXPECT_EQ(ip.hosted_cn, std::nullopt);
    EXPECT_EQ(ip.updated_at, clock.now());
  });
  // The platform's instance counted nothing and gives back nothing.
  ASSERT_TRUE(instances.delete_instance(PLATFORM, true));
  EXPECT_EQ(usage(), UsageTotals{});
}

TEST_F(Removal, AReshapeIsAdmittedAgainstTheLimitsOnlyWhenItGrows) {
  const UsageTotals before = usage();
  suspend();
  // The shape the VM already has is no growth, so it passes even while the tenant is suspended.
  EXPECT_EQ(instances.reshape_instance(VM, 2, 4 * GIB).value().cpu, 2U);
  // Growth in one dimension is enough to be refused: CPUs go from 2 to 4 while the memory stays
  // the same.
  EXPECT_UNCHANGED(store, EXPECT_FALSE(instances.reshape_instance(VM, 4, 4 * GIB)));
  EXPECT_TRUE(instances.reshape_instance(PLATFORM, 64, 512 * GIB));  // counts nothing

  // Shrinking is allowed under suspension and gives back the difference: from 2 CPUs and 4 GiB to
  // 1 and 2 GiB, so usage falls by 1 CPU and 2 GiB.
  const Instance smaller = instances.reshape_instance(VM, 1, 2 * GIB).value();
  EXPECT_EQ(smaller.memory_bytes, 2 * GIB);
  EXPECT_EQ(usage().cpu, before.cpu - 1);
  EXPECT_EQ(usage().memory_bytes, before.memory_bytes - 2 * GIB);

  store.tenancy()
      .put_tenant_standing(tenant, StandingStatus::Active, AdmissionRequirement::EmailOnly,
                           std::nullopt, std::nullopt, StandingActor::System{}, std::nullopt,
                           {.id = id(91), .payload = {}})
      .value();
  // With the tenant active again the growth is admitted and charged as a difference, 2 CPUs and 6
  // GiB on top of 1 and 2 GiB. The totals equal the VM's own shape, so the 64 CPUs of the platform
  // instance were never added.
  ASSERT_TRUE(instances.reshape_instance(VM, 3, 8 * GIB));
  EXPECT_EQ(usage().cpu, 3U);
  EXPECT_EQ(usage().memory_bytes, 8 * GIB);
}

}  // namespace
}  // namespace corvel::store::mem
