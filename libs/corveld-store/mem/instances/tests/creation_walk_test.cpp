// Many instances of every kind created, half deleted, some reshaped, repackaged and placed: every
// index still equals one rebuilt from the records (which the checked mode also asks after each
// change), the rows beside the tables follow the instances, and the tenant's usage is the recount
// of what remains.
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/instances/tests/creation_fixture.hpp"
#include "corveld-store/mem/tenancy/project_holdings.hpp"

namespace corvel::store::mem {
namespace {

// Builds a mixed population of 200 instances, changes it, and compares the derived data with the
// records that remain. The kind of each instance and what happens to it follow from its number
// alone, so the run is the same each time and the expected counts can be worked out by hand.
// Creation and changes go through the store, after which one snapshot serves the checks on
// indexes, leases, sandbox rows and usage.
class CreationWalk : public CreationTest {};

TEST_F(CreationWalk, IndexesRowsAndUsageFollowTwoHundredInstances) {
  const Uuid node = id(80);
  // One entry for each multiple of 5 below 200, claimed as n / 5, so 0 to 39. With fewer entries
  // the `at` in the loop would throw.
  constexpr int SANDBOXES = 40;
  store.seed([&](Inner& inner) {
    for (int n = 0; n < SANDBOXES; ++n) {
      const SandboxPoolEntry entry{.instance_id = id(1000 + n),
                                   .nic_id = id(2000 + n),
                                   .node_id = node,
                                   .mac = fmt::format("02:ee:00:00:00:{:02x}", n),
                                   .shape = {.memory_mib = 1024, .vcpus = 1},
                                   .state = SandboxPoolEntryState::Free};
      inner.sandbox->sandbox_pool.emplace(PoolKey{node, entry.instance_id}, entry);
    }
  });

  std::vector<Instance> made;
  for (int n = 0; n < 200; ++n) {
    NewInstance asked = request(fmt::format("vm{}", n), n % 2 ? a1 : b1);
    if (n % 5 == 0) {
      // Read back from the store and not rebuilt here, so the claim is made from the entry as it
      // stands in the pool.
      const SandboxPoolEntry entry =
          store.snapshot().sandbox->sandbox_pool.at(PoolKey{node, id(1000 + (n / 5))});
      made.push_back(
          store.instances()
              .create_instance_adopting(tenant, project, asked,
                                        {.provenance = InstanceProvenance::TenantSandbox},
                                        SandboxPoolAdopt::of(entry))
              .value()
              .instance);
      continue;
    }
    asked.data_disks = {{.size_bytes = GIB * (1 + n % 3)}};
    PlatformInstanceSpec spec;
    // Platform instances get no extra NIC, since creation refuses that combination. Multiples of
    // 35 never get here, as they became sandboxes above.
    if (n % 7 == 0) {
      spec.provenance = InstanceProvenance::PlatformLoadBalancer;
    } else {
      asked.extra_nics = {{.subnet_id = a2.id, .name = "back"}};
    }
    made.push_back(create(asked, spec).value().instance);
  }

  InstanceStore& instances = store.instances();
  // Each round above added exactly one instance, so the index equals the number in its name. The
  // even ones are deleted; of the 100 odd ones 33 are reshaped, 34 repackaged and placed, and 33
  // left alone. For example 9 is reshaped, 7 is placed and 5 stays as made.
  for (size_t n = 0; n < made.size(); ++n) {
    const Uuid& vm = made[n].id;
    if (n % 2 == 0) {
      ASSERT_TRUE(instances.delete_instance(vm, true));
    } else if (n % 3 == 0) {
      ASSERT_TRUE(instances.reshape_instance(vm, 4, 3 * GIB));
    } else if (n % 3 == 1) {
      ASSERT_TRUE(instances.repackage_instance(vm, id(90), {}));
      ASSERT_TRUE(instances.set_instance_host_cn(vm, id(91)));
    }
  }

  // Held by value so that the references taken from it below stay valid and the checks see one
  // state.
  const Inner state = store.snapshot();
  ASSERT_TRUE(state.check());
  const ComputeArea& compute = *state.compute;
  const NetArea& net = *state.net;
  EXPECT_EQ(compute.instances.size(), 100U);
  EXPECT_EQ(compute.instances.instances_by_image.ids(IMAGE).size(), 100U);
  EXPECT_FALSE(compute.instances.instances_by_cn.ids(id(91)).empty());
  size_t sandboxes = 0;
  for (const auto& [vm, instance] : compute.instances) {
    const bool sandbox = instance.provenance == InstanceProvenance::TenantSandbox;
    sandboxes += sandbox ? 1 : 0;
    // Tested in both directions: a sandbox has an unbound row and any other instance has none.
    EXPECT_EQ(state.sandbox->unbound_sandbox_instances.contains(vm), sandbox);
    for (const Uuid& nic_id : net.nics.nics_by_instance.ids(vm)) {
      const Nic& nic = *net.nics.find(nic_id);
      const RecordedLease* lease = net.dhcp_leases.find(VpcMac{nic.vpc_id, nic.mac});
      ASSERT_TRUE(lease);
      EXPECT_EQ(lease->lease.ipv4, nic.primary_ipv4);
    }
  }
  // The loop found a row for each remaining sandbox, so equal sizes rule out rows left over from
  // deleted ones.
  EXPECT_EQ(state.sandbox->unbound_sandbox_instances.size(), sandboxes);
  // Covers all 40 entries. Deleting the instance does not return its entry to the pool as free.
  for (const auto& [key, entry] : state.sandbox->sandbox_pool)
    EXPECT_EQ(entry.state, SandboxPoolEntryState::Claimed);

  // The usage rows hold what remains, so a reconcile with a recount changes nothing.
  const TenantUsage read = usage();
  UsageTotals recount = project_holdings(state, project);
  // The recount covers a single project and its holdings, so the tenant's number of projects is
  // filled in before comparing with the tenant's totals.
  recount.projects = 2;
  EXPECT_EQ(read.totals, recount);
  EXPECT_GT(recount.instance_count, 0U);
  EXPECT_EQ(store.limits().get_project_usage(tenant, project).value()->totals,
            project_holdings(state, project));
  // Starts from the row just read so that the totals are the sole part replaced, and passes the
  // generation that came with that read.
  TenantUsage reconciled = read;
  reconciled.totals = recount;
  ASSERT_TRUE(store.limits().reconcile_tenant_usage(tenant, read.generation, reconciled).value());
  EXPECT_EQ(usage().totals, read.totals);
}

}  // namespace
}  // namespace corvel::store::mem
