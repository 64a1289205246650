// The listings by parent: a silo's tenants, a tenant's projects and a package's versions.
#include <algorithm>

#include <gtest/gtest.h>

#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

class TenancyListings : public StoreTest {
 protected:
  // Safe to bind here because the base class, which holds the store, is constructed before this
  // member.
  TenancyStore& tenancy = store.tenancy();
};

TEST_F(TenancyListings, ChildrenListUnderTheirParentOnly) {
  const Silo acme = tenancy.create_silo({.name = "acme"}).value();
  const Silo other = tenancy.create_silo({.name = "other"}).value();
  const Tenant web = tenancy.create_tenant(acme.id, {.name = "web"}).value();
  tenancy.create_project(web.id, {.name = "one"}).value();
  tenancy.create_project(web.id, {.name = "two"}).value();

  // Sorts the names so that the checks cover which children are listed and not their order.
  auto names = [](auto listed) {
    std::vector<std::string> out;
    for (const auto& record : listed) out.push_back(record.name);
    std::ranges::sort(out);
    return out;
  };
  // The silo's own "default" tenant comes from create_silo, so it appears beside the one made
  // here.
  EXPECT_EQ(names(tenancy.list_tenants_in_silo(acme.id).value()),
            (std::vector<std::string>{"default", "web"}));
  EXPECT_EQ(names(tenancy.list_tenants_in_silo(other.id).value()),
            (std::vector<std::string>{"default"}));
  EXPECT_EQ(names(tenancy.list_projects_in_tenant(web.id).value()),
            (std::vector<std::string>{"one", "two"}));
  // An unknown parent gives an empty list, not an error.
  EXPECT_EQ(tenancy.list_projects_in_tenant(Uuid{}).value().size(), 0U);
  EXPECT_EQ(tenancy.get_tenant_unlink(Uuid{}).value(), std::nullopt);
}

TEST_F(TenancyListings, APackagesVersionsListInVersionOrderByExactName) {
  const Uuid silo = tenancy.create_silo({.name = "acme"}).value().id;
  // Version 3 of "small" goes in before 1 and 2, and "Small" and "large" are decoys for a match
  // that ignores case or the name.
  store.seed([&](Inner& inner) {
    uint8_t n = 0;
    for (const auto& [name, version] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"small", 3}, {"small", 1}, {"Small", 4}, {"small", 2}, {"large", 1}}) {
      Uuid id;
      // Ids count up in seeding order, so a listing by id would give 3, 1, 2 and fail the check
      // below.
      id.bytes[15] = ++n;
      // One active version a family, as the store keeps them.
      inner.compute->packages
          .put(
              id,
              {.id = id, .silo_id = silo, .name = name, .version = version, .active = version == 1})
          .value();
    }
  });
  std::vector<uint32_t> versions;
  for (const Package& package : store.images().list_package_versions(silo, "small").value())
    versions.push_back(package.version);
  EXPECT_EQ(versions, (std::vector<uint32_t>{1, 2, 3}));
  // The same name under another silo id finds nothing, so the silo is part of the match.
  EXPECT_EQ(store.images().list_package_versions(Uuid{}, "small").value().size(), 0U);
}

}  // namespace
}  // namespace corvel::store::mem
