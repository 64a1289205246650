// The creation of an instance: what it writes in one step, the addresses it picks, every refusal
// with the state unchanged, the platform's instances outside the limits, and the adoption of a
// warm-pool entry.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/contract/sandbox_store.hpp"
#include "corveld-store/mem/instances/creation_addresses.hpp"
#include "corveld-store/mem/instances/tests/creation_fixture.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// Drives instance creation through the store and checks both the returned records and the tables
// behind them. A request from the fixture is edited, sent through `create` or one of the store's
// own creation calls, and the outcome is compared with the result, with `store.inspect` and with
// the tenant's usage. States that creation alone would not reach, such as reservations, a full
// subnet or a warm-pool entry, are seeded straight into `Inner`. Steps within a test build on each
// other: addresses, leases and names left by one creation decide what the next one gets.
class Creation : public CreationTest {};

// Counts the ledger rows of one disk. The map key is a pair of which the disk id is just one half,
// so a lookup by disk is not possible and the whole map is scanned. The tests expect 1 for a disk
// charged to the tenant and 0 for a disk of a platform instance.
size_t ledgers_of(const Inner& inner, const Uuid& disk_id) {
  return std::ranges::count_if(inner.ledger->disk_ledgers,
                               [&](const auto& entry) { return entry.first.first == disk_id; });
}

TEST_F(Creation, WritesTheInstanceItsNicsLeasesAndDisksAndChargesTheTenant) {
  NewInstance asked = request("web", a1);
  // Given with dashes and capitals so that the stored form, lower case with colons, can be told
  // from the input.
  asked.mac = "02-08-20-AB-CD-EF";
  asked.ssh_key_ids = {KEY};
  asked.disk_bytes = 10 * GIB;
  asked.data_disks = {{.size_bytes = GIB}};
  asked.extra_nics = {{.subnet_id = a2.id, .name = "back"}, {.subnet_id = a1.id, .name = "side"}};
  asked.memory_bytes = UINT64_MAX;  // kept whole, counted as the largest signed value
  const InstanceCreateResult made = create(asked).value();

  const Instance& vm = made.instance;
  EXPECT_EQ(vm.state, LifecycleState{LifecycleState::Pending{}});
  EXPECT_FALSE(vm.host_cn_uuid);
  EXPECT_EQ(vm.description, "");
  EXPECT_EQ(vm.created_at, clock.now());
  EXPECT_EQ(vm.time_state_updated, vm.created_at);
  EXPECT_EQ(vm.memory_bytes, UINT64_MAX);
  // The record read back must equal the returned one in full, so the result cannot carry a field
  // the table lacks.
  EXPECT_EQ(store.instances().get_instance(vm.id).value(), vm);

  // The primary first, then the extra NICs in the request's order; a subnet's first address
  // after its platform slot, and the next one for a second NIC on it.
  ASSERT_EQ(made.nics.size(), 3U);
  EXPECT_EQ(made.nics[0].name, "primary");
  EXPECT_EQ(made.nics[0].mac, "02:08:20:ab:cd:ef");
  EXPECT_EQ(made.nics[0].primary_ipv4, v4("10.0.1.3"));
  EXPECT_EQ(made.nics[1].primary_ipv4, v4("10.0.4.3"));
  EXPECT_EQ(made.nics[2].primary_ipv4, v4("10.0.1.4"));
  // Neither extra NIC asked for a MAC, so both are generated and have to differ.
  EXPECT_NE(made.nics[1].mac, made.nics[2].mac);

  ASSERT_EQ(made.disks.size(), 2U);
  EXPECT_EQ(made.disks[0].name, "boot");
  EXPECT_EQ(made.disks[0].description, "Boot disk for instance web");
  EXPECT_EQ(made.disks[0].size_bytes, 10 * GIB);
  EXPECT_EQ(made.disks[1].name, "data0");

  // The result alone would not show a missing row, so the NICs, leases, disks and ledgers are
  // looked up in the tables too.
  store.inspect([&](const Inner& inner) {
    for (const Nic& nic : made.nics) {
      EXPECT_EQ(*inner.net->nics.find(nic.id), nic);
      // Leases are keyed by VPC and MAC together, which is what lets a later NIC with the same MAC
      // find its old address.
      const RecordedLease* lease = inner.net->dhcp_leases.find(VpcMac{nic.vpc_id, nic.mac});
      ASSERT_TRUE(lease);
      EXPECT_EQ(lease->lease.ipv4, *nic.primary_ipv4);
      EXPECT_EQ(lease->lease.nic_id, nic.id);
    }
    for (const Disk& disk : made.disks) {
      EXPECT_EQ(*inner.compute->disks.find(disk.id), disk);
      // One ledger row per disk, for the boot disk as well as the data disk.
      EXPECT_EQ(ledgers_of(inner, disk.id), 1U) << disk.name;
    }
    // A plain tenant instance must not be listed among the sandboxes waiting to be bound.
    EXPECT_TRUE(inner.sandbox->unbound_sandbox_instances.empty());
  });
  const UsageTotals totals = usage().totals;
  EXPECT_EQ(totals.instance_count, 1U);
  EXPECT_EQ(totals.cpu, 1U);
  // The record keeps UINT64_MAX while the total stops at INT64_MAX, so the charge is clamped and
  // the record is not.
  EXPECT_EQ(totals.memory_bytes, uint64_t{INT64_MAX});
  // 10 GiB for the boot disk plus 1 GiB for `data0`.
  EXPECT_EQ(totals.disk_bytes, 11 * GIB);
}

// Walks the order in which a primary address is picked: a reservation for the MAC, then the lease
// the MAC left behind, then the lowest free address. The steps share one subnet, so the comments
// below track who holds which address.
TEST_F(Creation, APrimaryNicGetsBackTheAddressItsMacHeldInTheVpc) {
  const auto primary_ipv4 = [&](NewInstance asked) {
    return create(std::move(asked)).value().nics[0].primary_ipv4;
  };
  NewInstance sticky = request("sticky", a1);
  sticky.mac = "02:00:00:00:00:aa";
  const Instance first = create(request("first", a1)).value().instance;
  const Instance second = create(sticky).value().instance;  // 10.0.1.4
  // Both instances go, so both addresses are free again, but the lease row for the sticky MAC has
  // to outlive its NIC.
  ASSERT_TRUE(store.instances().delete_instance(first.id, true));
  ASSERT_TRUE(store.instances().delete_instance(second.id, true));

  // The lease brings back 10.0.1.4 though 10.0.1.3 is free; in another VPC the MAC holds
  // nothing, and the same address there is no clash.
  const Instance again = [&] {
    NewInstance asked = sticky;
    asked.name = "again";
    const InstanceCreateResult made = create(asked).value();
    EXPECT_EQ(made.nics[0].primary_ipv4, v4("10.0.1.4"));
    return made.instance;
  }();
  EXPECT_EQ(primary_ipv4(request("lowest", b1)), v4("10.0.1.3"));
  EXPECT_EQ(primary_ipv4(request("lowest-a", a1)), v4("10.0.1.3"));
  EXPECT_EQ(store.nics().find_nic_by_ip(v4("10.0.1.3")).value().subnet_id, a1.id);

  // A reservation wins over the lease; a sticky address another NIC holds gives way.
  ASSERT_TRUE(store.instances().delete_instance(again.id, true));
  store.seed([&](Inner& inner) {
    const VpcMac key{a1.vpc_id, "02:00:00:00:00:aa"};
    (void)inner.net->dhcp_reservations.put(
        key, DhcpReservation{.vpc_id = a1.vpc_id, .mac = key.second, .ipv4 = v4("10.0.1.9")});
  });
  sticky.name = "reserved";
  EXPECT_EQ(primary_ipv4(sticky), v4("10.0.1.9"));
  NewInstance held = sticky;
  held.name = "held";
  held.mac = "02:00:00:00:00:bb";
  store.seed([&](Inner& inner) {
    const VpcMac key{a1.vpc_id, "02:00:00:00:00:bb"};
    (void)inner.net->dhcp_reservations.put(
        key, DhcpReservation{.vpc_id = a1.vpc_id, .mac = key.second, .ipv4 = v4("10.0.1.9")});
  });
  EXPECT_EQ(primary_ipv4(held), v4("10.0.1.4"));
}

// Runs a table of requests, each broken in one way, against a shared state prepared beforehand.
// The rows check the exact refusal text, so the order of the checks inside creation matters
// wherever a request could fail for two reasons.
TEST_F(Creation, ARefusedCreationLeavesTheStateAsItWas) {
  const Uuid stranger = store.tenancy().create_tenant(silo, {.name = "other"}).value().id;
  const Uuid strangers_project =
      store.tenancy().create_project(stranger, {.name = "theirs"}).value().id;
  const Uuid orphan_project = id(50);
  Subnet tiny, full, orphan;
  store.seed([&](Inner& inner) {
    // A /30 whose only host address is its platform slot; a subnet with 4000 NICs; a project
    // whose tenant is gone.
    tiny = a1;
    tiny.id = id(40);
    tiny.name = "tiny";
    tiny.ipv4_block = cidr("10.0.9.0/30");
    tiny.platform_reserved_ipv4 = v4("10.0.9.2");
    (void)inner.net->subnets.put(tiny.id, tiny);
    full = tiny;
    full.id = id(41);
    full.name = "full";
    full.ipv4_block = cidr("10.0.16.0/20");
    full.platform_reserved_ipv4 = std::nullopt;
    (void)inner.net->subnets.put(full.id, full);
    for (uint32_t n = 0; n < SUBNET_NIC_LIMIT; ++n) {
      const Uuid nic = id(100'000 + static_cast<int>(n));
      (void)inner.net->nics.put(
          nic, Nic{.id = nic,
                   .subnet_id = full.id,
                   .mac = fmt::format("0a:00:00:00:{:02x}:{:02x}", n >> 8, n & 0xff),
                   .primary_ipv4 = Ipv4Addr{0x0a001000u + n}});
    }
    (void)inner.tenancy->projects.put(orphan_project,
                                      Project{.id = orphan_project, .tenant_id = id(51)});
    // Keeps the exhausted block of `tiny`. The row that uses it still expects "not found", so the
    // missing tenant is noticed before an address is looked for.
    orphan = tiny;
    orphan.id = id(42);
    orphan.name = "orphan";
    orphan.tenant_id = id(51);
    orphan.project_id = orphan_project;
    (void)inner.net->subnets.put(orphan.id, orphan);
  });
  // Above the one vCPU that `in-use` takes, so the rows that ask for the usual size are not
  // stopped by the limit.
  limit(Dimension::Vcpus, 8);
  const PlatformInstanceSpec relay{.provenance = InstanceProvenance::PlatformSshRelay,
                                   .pinned_primary_ipv4 = a1.platform_reserved_ipv4};
  NewInstance in_use = request("in-use", a1);
  in_use.mac = "02:00:00:00:00:01";
  // Supplies the name, the MAC and the one counted vCPU that later rows collide with.
  ASSERT_TRUE(create(in_use));
  ASSERT_TRUE(create(request("relay", a1), relay));

  struct Row {
    std::string what;
    // The arguments are passed by reference and edited in place: the request, the platform spec,
    // then the tenant and project ids the call is made with.
    std::function<void(NewInstance&, PlatformInstanceSpec&, Uuid& tenant, Uuid& project)> edit;
    std::string refusal;
  };
  using N = NewInstance&;
  using S = PlatformInstanceSpec&;
  const std::string a1_id = a1.id.to_string();
  const std::vector<Row> rows{
      {"a long name", [](N n, S, Uuid&, Uuid&) { n.name = std::string(64, 'x'); },
       "conflict: instance exceeds 63 bytes (64 given)"},
      {"an empty name", [](N n, S, Uuid&, Uuid&) { n.name = ""; }, "conflict: instance is empty"},
      {"a slash", [](N n, S, Uuid&, Uuid&) { n.name = "a/b"; },
       "conflict: instance contains '/' which is reserved for key separators"},
      {"an unknown provenance",
       [](N, S s, Uuid&, Uuid&) { s.provenance = InstanceProvenance::Unknown; },
       "conflict: instance provenance 'unknown' is a forward-compatibility placeholder, not a "
       "legal value to write"},
      {"a platform instance with an extra NIC",
       [&](N n, S s, Uuid&, Uuid&) {
         // The extra NIC itself is one a tenant could ask for. The platform provenance makes it a
         // refusal.
         s.provenance = InstanceProvenance::PlatformNatGateway;
         n.extra_nics = {{.subnet_id = a2.id, .name = "x"}};
       },
       "conflict: a platform instance may not request extra nics"},
      {"a tenant's pin",
       [&](N, S s, Uuid&, Uuid&) { s.pinned_primary_ipv4 = a1.platform_reserved_ipv4; },
       "conflict: a pinned primary address requires a platform provenance"},
      {"a bad tag", [](N n, S, Uuid&, Uuid&) { n.tags = {{"-x", "y"}}; },
       "conflict: Tag key \"-x\" must start with a letter or a digit."},
      {"a bad data disk", [](N n, S, Uuid&, Uuid&) { n.data_disks = {{.size_bytes = 1}}; },
       "conflict: data disk 0: size must be a whole number of GiB from 1 GiB to 16 TiB"},
      {"a missing project", [](N, S, Uuid&, Uuid& p) { p = id(60); }, "not found"},
      {"another tenant's project", [&](N, S, Uuid&, Uuid& p) { p = strangers_project; },
       "not found"},
      {"a missing image", [](N n, S, Uuid&, Uuid&) { n.image_id = id(61); }, "not found"},
      {"another project's subnet",
       [&](N n, S, Uuid&, Uuid&) { n.primary_subnet_id = elsewhere.id; }, "not found"},
      {"a missing SSH key", [&](N n, S, Uuid&, Uuid&) { n.ssh_key_ids = {KEY, id(62)}; },
       "not found"},
      {"a taken name", [](N n, S, Uuid&, Uuid&) { n.name = "in-use"; },
       "name taken: instance with name \"in-use\" already exists in project " +
           project.to_string()},
      {"a short MAC", [](N n, S, Uuid&, Uuid&) { n.mac = "02:00:00:00:00:0"; },
       "conflict: mac \"02:00:00:00:00:0\" is not 12 hex digits"},
      {"a MAC in use", [](N n, S, Uuid&, Uuid&) { n.mac = "02-00-00-00-00-01"; },
       "conflict: mac 02:00:00:00:00:01 already in use by another port"},
      {"a missing tenant",
       [&](N n, S, Uuid& t, Uuid& p) {
         // All three move together. With the project or the subnet left as it was, the mismatch
         // between them would already give "not found" and the missing tenant would never be
         // reached.
         t = id(51);
         p = orphan_project;
         n.primary_subnet_id = orphan.id;
       },
       "not found"},
      // The relay's vCPU is not counted.
      {"the limits", [](N n, S, Uuid&, Uuid&) { n.cpu = 9; },
       "vcpus limit exceeded (Override): 1 in use plus 9 requested exceeds 8"},
      {"a full subnet", [&](N n, S, Uuid&, Uuid&) { n.primary_subnet_id = full.id; },
       "conflict: subnet " + full.id.to_string() + " is at its NIC limit"},
      {"a pin the relay may not take",
       [&](N, S s, Uuid&, Uuid&) {
         s = relay;
         s.pinned_primary_ipv4 = v4("10.0.1.20");
       },
       "conflict: pinned primary ipv4 10.0.1.20 cannot be taken in subnet " + a1_id},
      {"a pinned address in use", [&](N, S s, Uuid&, Uuid&) { s = relay; },
       "conflict: subnet " + a1_id + "'s platform address 10.0.1.2 is already in use"},
      {"an exhausted subnet", [&](N n, S, Uuid&, Uuid&) { n.primary_subnet_id = tiny.id; },
       "subnet " + tiny.id.to_string() + " has no free addresses"},
      {"an extra NIC on an exhausted subnet",
       [&](N n, S, Uuid&, Uuid&) { n.extra_nics = {{.subnet_id = tiny.id, .name = "x"}}; },
       "subnet " + tiny.id.to_string() + " has no free addresses"},
      {"an extra NIC named as the primary",
       [&](N n, S, Uuid&, Uuid&) { n.extra_nics = {{.subnet_id = a2.id, .name = "primary"}}; },
       "conflict: duplicate NIC name \"primary\" on instance"},
      {"two extra NICs of one name",
       [&](N n, S, Uuid&, Uuid&) {
         n.extra_nics = {{.subnet_id = a2.id, .name = "x"}, {.subnet_id = a1.id, .name = "x"}};
       },
       "conflict: duplicate NIC name \"x\" on instance"},
      {"an extra NIC in another project",
       [&](N n, S, Uuid&, Uuid&) { n.extra_nics = {{.subnet_id = elsewhere.id, .name = "x"}}; },
       "not found"},
  };
  for (const Row& row : rows) {
    // Request, spec and ids are built anew for each row, so an edit cannot carry over into the
    // next one.
    NewInstance asked = request("fresh", a1);
    PlatformInstanceSpec spec;
    Uuid tenant_id = tenant, project_id = project;
    row.edit(asked, spec, tenant_id, project_id);
    // The call and the check of its text both run inside the macro, so the state is compared
    // around the refused creation itself.
    EXPECT_UNCHANGED(store, {
      const std::string text =
          store_text(store.instances().create_instance_as(tenant_id, project_id, asked, spec));
      EXPECT_EQ(text, row.refusal) << row.what;
    });
  }
  // Each row differs from an accepted request only in what it breaks.
  EXPECT_TRUE(create(request("fresh", a1)));
}

TEST_F(Creation, APlatformInstanceIsMadeWithTheTenantsLimitsExhaustedAndChargesNothing) {
  // A limit of zero refuses the tenant's first instance, since 0 + 1 exceeds 0. The platform
  // instance below is created under the same limit.
  limit(Dimension::Instances, 0);
  EXPECT_EQ(store_text(create(request("vm", a1))),
            "instances limit exceeded (Override): 0 in use plus 1 requested exceeds 0");
  // Taken after the refusal and before the platform instance, as the baseline for both
  // comparisons.
  const TenantUsage before = usage();
  NewInstance gateway = request("gateway", a1);
  gateway.data_disks = {{.size_bytes = GIB}};
  const InstanceCreateResult made =
      create(gateway, {.provenance = InstanceProvenance::PlatformNatGateway}).value();
  // The disks are real, boot and data, though neither is charged.
  EXPECT_EQ(made.disks.size(), 2U);
  EXPECT_EQ(usage(), before);
  store.inspect([&](const Inner& inner) {
    // No ledger row means a later deletion finds no charge to give back for the disk.
    for (const Disk& disk : made.disks) EXPECT_EQ(ledgers_of(inner, disk.id), 0U);
  });
  // Deletion has to mirror creation. Refunding an instance that was never charged would move the
  // totals away from `before`.
  ASSERT_TRUE(store.instances().delete_instance(made.instance.id, true));
  EXPECT_EQ(usage(), before);
}

// Adoption turns a prepared pool entry into an instance that keeps the entry's instance id, NIC id
// and MAC. The refusals run first because they need the entry to be free still; the successful
// claim then changes it for the rest of the test.
TEST_F(Creation, ASandboxInstanceTakesOverAFreePoolEntryAndWaitsUnbound) {
  const Uuid node = id(70);
  // The MAC is in capitals on purpose, as the NIC made from it must carry the lower-case form.
  const SandboxPoolEntry entry{.instance_id = id(71),
                               .nic_id = id(72),
                               .node_id = node,
                               .mac = "02:AA:00:00:00:01",
                               .shape = {.memory_mib = 1024, .vcpus = 1},
                               .created_at = clock.now(),
                               .state_changed_at = clock.now(),
                               .state = SandboxPoolEntryState::Free};
  store.seed([&](Inner& inner) {
    inner.sandbox->sandbox_pool.emplace(PoolKey{node, entry.instance_id}, entry);
  });
  // Separates the entry's own stamps from the moment of the claim. Without the minute, the check
  // of `state_changed_at` would pass even if the claim left the old stamp.
  clock.sleep(1min);
  const PlatformInstanceSpec sandbox{.provenance = InstanceProvenance::TenantSandbox};
  const SandboxPoolAdopt adopt = SandboxPoolAdopt::of(entry);
  const auto adopting = [&](NewInstance asked, PlatformInstanceSpec spec, SandboxPoolAdopt what) {
    return store.instances().create_instance_adopting(tenant, project, std::move(asked), spec,
                                                      std::move(what));
  };

  // An explicit MAC contradicts the entry, which brings its own, so the request is refused even
  // with the sandbox provenance.
  NewInstance with_mac = request("sb", a1);
  with_mac.mac = "02:00:00:00:00:02";
  // Same entry but two vCPUs where the pool has one. A claim has to match the shape on record, and
  // a mismatch is reported like an entry that is gone.
  SandboxPoolAdopt wider = adopt;
  wider.shape.vcpus = 2;
  // Names an instance id the pool does not have.
  SandboxPoolAdopt gone = adopt;
  gone.instance_id = id(73);
  const std::string only = "conflict: only a sandbox instance with one generated NIC adopts";
  // The first row fails for its default spec, which is not a sandbox, the second for its MAC, and
  // the last two for a claim that does not fit the pool.
  for (const auto& [asked, spec, what, refusal] :
       std::vector<std::tuple<NewInstance, PlatformInstanceSpec, SandboxPoolAdopt, std::string>>{
           {request("sb", a1), {}, adopt, only},
           {with_mac, sandbox, adopt, only},
           {request("sb", a1), sandbox, wider,
            "conflict: sandbox pool entry " + adopt.instance_id.to_string() +
                " is no longer free to claim"},
           {request("sb", a1), sandbox, gone,
            "conflict: sandbox pool entry " + gone.instance_id.to_string() +
                " is no longer free to claim"},
       }) {
    EXPECT_UNCHANGED(store, {
      const std::string text = store_text(adopting(asked, spec, what));
      EXPECT_TRUE(text.starts_with(refusal)) << text;
    });
  }

  const InstanceCreateResult made = adopting(request("sb", a1), sandbox, adopt).value();
  EXPECT_EQ(made.instance.id, entry.instance_id);
  EXPECT_EQ(made.nics[0].id, entry.nic_id);
  EXPECT_EQ(made.nics[0].mac, "02:aa:00:00:00:01");
  store.inspect([&](const Inner& inner) {
    // The entry stays in the pool under its old key and changes state; it is not removed. `at`
    // would throw if it were.
    const SandboxPoolEntry& claimed =
        inner.sandbox->sandbox_pool.at(PoolKey{node, entry.instance_id});
    EXPECT_EQ(claimed.state, SandboxPoolEntryState::Claimed);
    EXPECT_EQ(claimed.state_changed_at, clock.now());
  });
  // Unlike a platform instance, a tenant's sandbox counts towards the tenant's usage.
  EXPECT_EQ(usage().totals.instance_count, 1U);
  const std::vector<UnboundSandboxInstance> unbound =
      store.sandboxes().list_unbound_sandbox_instances(std::nullopt, 10).value();
  ASSERT_EQ(unbound.size(), 1U);
  EXPECT_EQ(unbound[0].instance_id, entry.instance_id);
  EXPECT_EQ(unbound[0].state, UnboundSandboxInstanceState::Unbound);
  EXPECT_EQ(unbound[0].created_at, clock.now());

  // The same entry again names an instance that exists now.
  NewInstance again = request("sb2", a1);
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(adopting(again, sandbox, adopt)),
                             "conflict: sandbox pool entry " + adopt.instance_id.to_string() +
                                 " names an instance or NIC that exists"));
  ASSERT_TRUE(store.instances().delete_instance(made.instance.id, true));
  // The unbound row must leave with its instance, or the listing would offer a sandbox that no
  // longer exists.
  EXPECT_TRUE(store.sandboxes().list_unbound_sandbox_instances(std::nullopt, 10).value().empty());
}

// An armed fault hits the operation of that name and is used up by it. Creation must not trip over
// faults armed under its inner steps or under the read.
TEST_F(Creation, AFaultArmedUnderGetInstanceFailsTheNextReadAndNoCreation) {
  store.fail_next("get_instance", 1);
  store.fail_next("create_instance_as", 1);
  store.fail_next("create_instance_inner", 1);
  const Instance vm = create(request("vm", a1)).value().instance;
  // The fault is still armed after the creation, which shows that creating did not consume it
  // through a read of its own.
  EXPECT_FALSE(store.instances().get_instance(vm.id));
  // The count was 1, so the second read succeeds and returns the record as created.
  EXPECT_EQ(store.instances().get_instance(vm.id).value(), vm);
  EXPECT_TRUE(create(request("vm2", a1)));
  // With the fault spent, a missing instance gives the ordinary refusal again.
  EXPECT_EQ(store_text(store.instances().get_instance(id(99))), "not found");
}

}  // namespace
}  // namespace corvel::store::mem
