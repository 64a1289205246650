/*
 * Tests two separate rules about what a project owns: which records count towards its usage, and
 * which ones stop it from being deleted. Both start from `seed_project`, which writes rows
 * straight into the state, with ids counted from a base so that two projects can sit side by side.
 * The rules do not cover the same kinds: load balancers and NAT gateways are counted but do not
 * block a delete, while an image or an active SSH relay blocks it without appearing in the totals.
 * The delete test depends on the order in which kinds are removed, since each refusal names the
 * first kind still left.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/held_address.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// A 64-bit constant, so that `cpu * GIB` with a 32-bit `cpu` is computed in 64 bits; 8 GiB would
// not fit in 32.
constexpr uint64_t GIB = uint64_t{1} << 30;

Uuid id_of(uint8_t n) {
  return test_id(0x9b, n);
}

// These are also the ids of the first two instances seeded from base 0. They do not clash, because
// projects and instances are kept in separate tables.
const Uuid PROJECT = id_of(1);
const Uuid OTHER = id_of(2);

/// A put of a seed, which must land.
void must(const Result<>& put) {
  // The message is streamed only when the expectation fails, so `error()` is not read for a put
  // that landed.
  EXPECT_TRUE(put) << put.error().message();
}

class ProjectHoldings : public StoreTest {
 protected:
  /// The project, and one record of every kind that a project owns in it, ids counted from
  /// `base`; its instances are two of the tenant's own (2 and 4 vCPUs) and an SSH relay's (8),
  /// each with a disk of 1 GiB.
  void seed_project(const Uuid& project, uint8_t base) {
    store.seed([&](Inner& inner) {
      // Offsets run up to 28, so a base above 227 would wrap round in the cast and produce the ids
      // of other records; the last part of the addresses below would also pass 255.
      const auto id = [&](int n) { return id_of(static_cast<uint8_t>(base + n)); };
      must(inner.tenancy->projects.put(project, {.id = project, .name = project.to_string()}));
      const auto instance = [&](int n, uint32_t cpu, InstanceProvenance provenance) {
        must(inner.compute->instances.put(id(n), {.id = id(n),
                                                  .project_id = project,
                                                  .name = id(n).to_string(),
                                                  .cpu = cpu,
                                                  .memory_bytes = cpu * GIB,
                                                  .provenance = provenance}));
        // The disk names its instance and no project, so its size can reach the project's total
        // only through that instance.
        must(inner.compute->disks.put(id(n + 10),
                                      {.id = id(n + 10), .instance_id = id(n), .size_bytes = GIB}));
      };
      // The first two add up to 6 vCPUs and 6 GiB of memory. If the relay's instance were counted
      // too, the total would be 14.
      instance(1, 2, InstanceProvenance::Tenant);
      instance(2, 4, InstanceProvenance::TenantSandbox);
      instance(3, 8, InstanceProvenance::PlatformSshRelay);
      must(inner.net->vpcs.put(
          id(20), {.id = id(20), .project_id = project, .name = "v", .vni = base + 1U}));
      // Files the address under the same kind and id as the record about to be stored, so the
      // holder map and the row agree. From base 100, offset 21 gives 203.0.113.121.
      const auto address = [&](int n, std::string_view kind) {
        return held(inner, fmt::format("203.0.113.{}", base + n), kind, id(n));
      };
      must(inner.net->floating_ips.put(
          id(21), {.id = id(21), .project_id = project, .address = address(21, "floating_ip")}));
      must(inner.services->external_ips.put(
          id(22), {.id = id(22), .project_id = project, .address = address(22, "external_ip")}));
      // The two sizes differ so that the total shows which one is used: 20 GiB, not 10 and not the
      // sum of 30.
      must(inner.services->filesystems.put(id(23), {.id = id(23),
                                                    .project_id = project,
                                                    .size_bytes = 10 * GIB,
                                                    .pending_size_bytes = 20 * GIB}));
      // Runs on instance 2, the one with sandbox provenance, which is thus counted both as an
      // instance and as a sandbox.
      must(inner.sandbox->sandboxes.put(
          id(24), {.id = id(24), .project_id = project, .instance_id = id(2)}));
      must(inner.net->ssh_relays.put(id(25), {.id = id(25),
                                              .subnet_id = id(25),
                                              .project_id = project,
                                              .state = SshRelayState::Active}));
      must(inner.compute->images.put(
          id(26), {.id = id(26), .scope = ImageScope::Project{project}, .name = "i"}));
      must(inner.services->load_balancers.put(id(27),
                                              {.id = id(27), .project_id = project, .name = "b"}));
      must(inner.net->nat_gateways.put(id(28), {.id = id(28),
                                                .project_id = project,
                                                .vpc_id = id(20),
                                                .public_address = address(28, "nat_gateway")}));
    });
  }
};

TEST_F(ProjectHoldings, CountWhatTheProjectsOwnRecordsHold) {
  seed_project(PROJECT, 0);
  // Base 100 gives ids 101 to 128, clear of the first project's 1 to 28, so a count that ignored
  // the project would come out doubled.
  seed_project(OTHER, 100);
  EXPECT_EQ(store.limits().count_project_holdings(PROJECT).value(),
            (UsageTotals{.instance_count = 2,
                         .cpu = 6,
                         .memory_bytes = 6 * GIB,
                         .disk_bytes = 2 * GIB,  // not the relay's
                         .nat_gateways = 1,
                         .load_balancers = 1,
                         .filesystems = 1,
                         .filesystem_bytes = 20 * GIB,  // the larger, pending size
                         .external_ips = 2,             // an external and a floating IP
                         .sandboxes = 1}));
  // An id with no project row gives zero totals, not an error.
  EXPECT_EQ(store.limits().count_project_holdings(id_of(200)).value(), UsageTotals{});
}

TEST_F(ProjectHoldings, TheFirstKindLeftRefusesTheDelete) {
  seed_project(PROJECT, 0);
  // Each kind refuses the delete while it holds the project, and is taken away in turn.
  const std::vector<std::pair<std::string, std::function<void(Inner&)>>> kinds{
      {"instances",
       [](Inner& inner) {
         // Disks 11 and 12 stay behind without their instances, and the delete at the end is
         // accepted all the same.
         inner.compute->instances.erase(id_of(1));
         inner.compute->instances.erase(id_of(2));  // the relay's instance holds nothing
       }},
      {"VPCs", [](Inner& inner) { inner.net->vpcs.erase(id_of(20)); }},
      {"floating IPs", [](Inner& inner) { inner.net->floating_ips.erase(id_of(21)); }},
      {"external IPs", [](Inner& inner) { inner.services->external_ips.erase(id_of(22)); }},
      {"filesystems", [](Inner& inner) { inner.services->filesystems.erase(id_of(23)); }},
      {"sandboxes", [](Inner& inner) { inner.sandbox->sandboxes.erase(id_of(24)); }},
      {"platform resources",
       [](Inner& inner) {
         // The relay's row is kept and only its state changes, which shows that an absent relay no
         // longer holds the project.
         must(inner.net->ssh_relays.modify(
             id_of(25), [](SshRelay& relay) { relay.state = SshRelayState::Absent; }));
       }},
      {"images", [](Inner& inner) { inner.compute->images.erase(id_of(26)); }},
  };
  // Every kind further down the list is still present at each step, so the message also fixes the
  // order of the checks: with VPCs and floating IPs both left, the refusal must name the VPCs.
  for (const auto& [kind, take_away] : kinds) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(store.tenancy().delete_project(PROJECT)),
                                      fmt::format("conflict: project {} still has {} attached; "
                                                  "delete them first",
                                                  PROJECT, kind)));
    store.seed(take_away);
  }
  // Load balancers and NAT gateways do not hold it.
  EXPECT_EQ(store_text(store.tenancy().delete_project(PROJECT)), "accepted");
}

}  // namespace
}  // namespace corvel::store::mem
