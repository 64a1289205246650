// What the members of a tenant or a project may use: images by their scope alone, and the
// tenant's shared SSH keys, whole and by page.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// The number ends up in the last byte of the id, which is where `numbers` reads it back.
Uuid id(uint8_t n) {
  return test_id(0x5e, n);
}

class Visible : public StoreTest {
 protected:
  void SetUp() override {
    silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
    project = store.tenancy().create_project(tenant, {.name = "web"}).value().id;
    // The position gives the image its number, from 1: public 1, system 2, this silo 3, a foreign
    // silo 4, this tenant 5, another tenant 6, this project 7, another project 8, and the user 9.
    // Reordering the list changes what the expectations mean.
    const ImageScope scopes[] = {
        ImageScope::Public{},         ImageScope::System{},
        ImageScope::Silo{silo},       ImageScope::Silo{id(90)},
        ImageScope::Tenant{tenant},   ImageScope::Tenant{id(91)},
        ImageScope::Project{project}, ImageScope::Project{id(92)},
        ImageScope::User{tenant},  // a user whose id happens to be the tenant's
    };
    // Seeded directly because the owners with ids 90 to 92 do not exist, and creating an image for
    // a missing owner would be refused.
    store.seed([&](Inner& inner) {
      uint8_t n = 1;
      for (const ImageScope& scope : scopes) {
        (void)inner.compute->images.put(
            id(n), Image{.id = id(n), .scope = scope, .name = fmt::format("image{}", n)});
        ++n;
      }
    });
  }

  std::vector<uint8_t> numbers(const std::vector<Image>& images) {
    std::vector<uint8_t> out;
    for (const Image& image : images) out.push_back(image.id.bytes[15]);
    std::ranges::sort(out);
    return out;
  }

  Uuid silo, tenant, project;
};

TEST_F(Visible, ImagesByScopeAlone) {
  ImageStore& images = store.images();
  // The tenant sees the public image, its silo's and its own. Number 9 carries the tenant's uuid
  // under the User kind, so a match on the uuid alone would wrongly let it in.
  EXPECT_EQ(numbers(images.list_visible_images_in_tenant(tenant).value()),
            (std::vector<uint8_t>{1, 3, 5}));
  EXPECT_EQ(numbers(images.list_visible_images_in_project(project).value()),
            (std::vector<uint8_t>{1, 3, 5, 7}));
  // A missing tenant or project is an error here, not an empty list.
  EXPECT_EQ(store_text(images.list_visible_images_in_tenant(id(93))), "not found");
  EXPECT_EQ(store_text(images.list_visible_images_in_project(id(93))), "not found");
  // The project exists but its tenant does not, so the chain from project to tenant breaks and the
  // answer is again "not found".
  store.seed([&](Inner& inner) {
    (void)inner.tenancy->projects.put(id(94), Project{.id = id(94), .tenant_id = id(95)});
  });
  EXPECT_EQ(store_text(images.list_visible_images_in_project(id(94))), "not found");
}

TEST_F(Visible, TheTenantsSharedKeysWholeAndByPage) {
  store.seed([&](Inner& inner) {
    for (uint8_t n = 1; n <= 5; ++n) {
      // Keys 1 to 3 belong to the tenant; 4 and 5 belong to a user with the same uuid and must not
      // be counted.
      const SshKeyScope scope = n <= 3 ? SshKeyScope{SshKeyScope::Tenant{tenant}}
                                       : SshKeyScope{SshKeyScope::User{tenant}};
      (void)inner.tenancy->ssh_keys.put(id(n), SshKey{.id = id(n),
                                                      .scope = scope,
                                                      .name = fmt::format("k{}", n),
                                                      .fingerprint = fmt::format("FP{}", n)});
    }
  });
  IdentityStore& identity = store.identity();
  EXPECT_EQ(identity.list_visible_ssh_keys_in_tenant(tenant).value().size(), 3U);
  EXPECT_EQ(store_text(identity.list_visible_ssh_keys_in_tenant(id(93))), "not found");

  // A limit of 2 returns keys 1 and 2; the cursor is the id of the last one, and key 3 is still to
  // come.
  const Page<SshKey> first = identity.list_ssh_keys_in_tenant_page(tenant, std::nullopt, 2).value();
  ASSERT_EQ(first.items.size(), 2U);
  EXPECT_EQ(first.last, id(2));
  EXPECT_TRUE(first.has_more);
  // A limit of 0 reads as 1, so key 3 comes back alone. Keys 4 and 5 have higher ids but another
  // kind of owner, so nothing more is reported.
  const Page<SshKey> rest = identity.list_ssh_keys_in_tenant_page(tenant, first.last, 0).value();
  ASSERT_EQ(rest.items.size(), 1U);
  EXPECT_EQ(rest.items[0].id, id(3));
  EXPECT_FALSE(rest.has_more);
  // Unlike the whole listing, the paged one answers a missing tenant with an empty page.
  EXPECT_EQ(identity.list_ssh_keys_in_tenant_page(id(93), std::nullopt, 5).value().count, 0U);
}

}  // namespace
}  // namespace corvel::store::mem
