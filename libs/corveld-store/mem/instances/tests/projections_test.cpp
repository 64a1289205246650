// What placement reads of a tenant's instances: each with its host's fault domain, and the
// tenant's affinity rows.
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Ids differ only by `n`, so each kind of record keeps its own numbers: 1 to 5 for tenants and
// projects, 10 to 12 for nodes, 20 to 25 for instances, 30 to 32 for affinity rows. 99 is a tenant
// that has nothing.
Uuid id(uint8_t n) {
  return test_id(0x9b, n);
}

const Uuid TENANT = id(1), OTHER_TENANT = id(2);
const Uuid WEB = id(3), DB = id(4), ELSEWHERE = id(5);  // projects; ELSEWHERE is OTHER_TENANT's
const Uuid RACK_3 = id(10), NO_DOMAIN = id(11), UNPLACED = id(12);  // nodes

class Projections : public StoreTest {
 protected:
  /// Each instance listed for the tenant, with its fault domain.
  std::map<Uuid, std::optional<std::string>> projected(const Uuid& tenant) {
    // Keyed by instance, so the tests do not depend on the order of the listing.
    std::map<Uuid, std::optional<std::string>> found;
    for (const TenantInstanceProjection& p :
         instances.list_tenant_instance_projections(tenant).value()) {
      // `emplace` keeps the first entry and reports false for a repeated key. Without this check
      // the map would silently hide an instance that was listed twice.
      EXPECT_TRUE(found.emplace(p.instance.id, p.fault_domain).second) << "listed twice";
      // The projection must carry the full record as a direct read gives it, not a reduced copy.
      EXPECT_EQ(store.instances().get_instance(p.instance.id).value(), p.instance);
    }
    return found;
  }

  InstanceStore& instances = store.instances();
};

TEST_F(Projections, EachOfATenantsInstancesCarriesItsHostsFaultDomain) {
  store.seed([](Inner& inner) {
    // Only two of the three nodes get a placement row. UNPLACED is named as a host below but has
    // no row here, which is a different case from NO_DOMAIN, whose row lacks a domain.
    inner.compute->cn_placements[RACK_3] = {.server_uuid = RACK_3, .fault_domain = "rack-3"};
    inner.compute->cn_placements[NO_DOMAIN] = {.server_uuid = NO_DOMAIN};
    const auto instance = [&](uint8_t n, const Uuid& tenant, const Uuid& project,
                              std::optional<Uuid> host) {
      (void)inner.compute->instances.put(id(n), Instance{.id = id(n),
                                                         .tenant_id = tenant,
                                                         .project_id = project,
                                                         .name = fmt::format("vm-{}", n),
                                                         .host_cn_uuid = host});
    };
    instance(20, TENANT, WEB, RACK_3);
    instance(21, TENANT, DB, RACK_3);
    instance(22, TENANT, WEB, NO_DOMAIN);
    instance(23, TENANT, DB, UNPLACED);
    instance(24, TENANT, WEB, std::nullopt);
    instance(25, OTHER_TENANT, ELSEWHERE, RACK_3);
  });
  using Listed = std::map<Uuid, std::optional<std::string>>;
  // Instances 22, 23 and 24 reach an empty domain in three ways: a host row without one, a host
  // with no row, and no host at all. Each is still listed, so a missing domain never drops an
  // instance.
  EXPECT_EQ(projected(TENANT), (Listed{{id(20), "rack-3"},
                                       {id(21), "rack-3"},
                                       {id(22), std::nullopt},
                                       {id(23), std::nullopt},
                                       {id(24), std::nullopt}}));
  // This instance shares RACK_3 with two of the other tenant's, so the listing has to select by
  // tenant and not by host.
  EXPECT_EQ(projected(OTHER_TENANT), (Listed{{id(25), "rack-3"}}));
  EXPECT_EQ(projected(WEB), Listed{});  // a project's id is no tenant's
}

TEST_F(Projections, ATenantsAffinityRowsAreChosenByTheirTenantAlone) {
  store.seed([](Inner& inner) {
    // The other tenant's row lies between the two wanted ones, so a read that stopped at the first
    // foreign row would miss 32.
    const std::pair<uint8_t, Uuid> rows[] = {{30, TENANT}, {31, OTHER_TENANT}, {32, TENANT}};
    for (const auto& [n, tenant] : rows) {
      (void)inner.compute->instance_affinities.put(
          id(n), InstanceAffinity{.instance_id = id(n), .tenant_uuid = tenant});
    }
  });
  std::set<Uuid> rows;
  for (const InstanceAffinity& row : instances.list_instance_affinities_for_tenant(TENANT).value())
    rows.insert(row.instance_id);
  EXPECT_EQ(rows, (std::set<Uuid>{id(30), id(32)}));  // no instance record backs either
  // An unknown tenant gets an empty list, not a "not found" error.
  EXPECT_TRUE(instances.list_instance_affinities_for_tenant(id(99)).value().empty());
}

}  // namespace
}  // namespace corvel::store::mem
