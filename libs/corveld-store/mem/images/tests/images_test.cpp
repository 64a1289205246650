// The image catalogue: registration under content-derived ids, names within each owner, the
// changes that move a name or the audience, the listings, and every refusal leaving the state as
// it was.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Fixes the operating system and version so that a test varies just the two inputs that matter
// here: the name, which must be free in its scope, and the hash, from which the id is derived.
NewImage content(std::string name, std::string sha256) {
  return {.name = std::move(name), .os = "linux", .version = "24.04", .sha256 = std::move(sha256)};
}

// Sorted, so the expectations do not depend on the order in which a listing returns its images.
std::vector<std::string> names(std::vector<Image> images) {
  std::vector<std::string> out;
  for (const Image& image : images) out.push_back(image.name);
  std::ranges::sort(out);
  return out;
}

// Gives each test one owner of every kind, plus a second silo that stands for a foreign owner or
// the receiver of a grant.
class ImageCatalogue : public StoreTest {
 protected:
  void SetUp() override {
    silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    other_silo = store.tenancy().create_silo({.name = "other"}).value().id;
    // The owners are nested, tenant in silo and project in tenant, so each create needs the id
    // returned by the one before it.
    tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
    project = store.tenancy().create_project(tenant, {.name = "web"}).value().id;
    user = store.identity().create_user({.id = Uuid::random(), .username = "ann"}).value().id;
  }

  /// Every name entry of every scope's index, as (index, image id) pairs.
  size_t name_entries() {
    size_t entries = 0;
    store.inspect([&](const Inner& inner) {
      const mem::Images& i = inner.compute->images;
      // The sum equals the number of stored images as long as each has one name entry. A rename or
      // move that left its old entry behind would push the total above that number.
      entries = i.public_image_names.size() + i.system_image_names.size() +
                i.silo_image_names.size() + i.tenant_image_names.size() +
                i.project_image_names.size() + i.user_image_names.size();
    });
    return entries;
  }

  // Bound when the fixture is constructed, which works because the base class, with its store, is
  // built before this member.
  ImageStore& images = store.images();
  Uuid silo, other_silo, tenant, project, user;
};

TEST_F(ImageCatalogue, RegistrationDerivesTheIdFromTheContentInEveryScope) {
  const Image ubuntu = images.create_image_public(content("ubuntu", "ABCdef")).value();
  // The hash was given as "ABCdef" and the id matches the one derived from "abcdef", so letter
  // case in a hash does not make a different image.
  EXPECT_EQ(ubuntu.id, derive_image_id_v2("abcdef"));
  EXPECT_TRUE(ubuntu.public_);
  EXPECT_EQ(ubuntu.created_at, clock.now());
  EXPECT_EQ(images.get_image(ubuntu.id).value(), ubuntu);

  // The same name stands once in each scope; the same content only once in the catalogue.
  const Image sys = images.create_image_system(content("ubuntu", "0002")).value();
  // System images are global like public ones but do not carry the public flag.
  EXPECT_FALSE(sys.public_);
  EXPECT_EQ(images.create_image_silo(silo, content("ubuntu", "0003")).value().scope,
            ImageScope{ImageScope::Silo{silo}});
  const Image ours = images.create_image_tenant(tenant, content("ubuntu", "0004")).value();
  EXPECT_EQ(ours.id, derive_image_id_v2("0004"));
  // The request left out the description and the grants; they read back as an empty string and an
  // empty list.
  EXPECT_EQ(ours.description, "");
  EXPECT_TRUE(ours.grants.empty());
  images.create_image_project(project, content("ubuntu", "0005")).value();
  images.create_image_user(user, content("ubuntu", "0006")).value();

  const Uuid pinned = Uuid::parse("5a000000-0000-4000-8000-000000000001").value();
  // This hash equals that of the public "ubuntu" image once case is ignored, so the derived id
  // would be taken. The pinned id is used in its place and the registration goes through: what
  // must be unique is the id, not the hash.
  NewImage pin = content("pinned", "abcdef");
  pin.id = pinned;
  EXPECT_EQ(images.create_image_silo(other_silo, pin).value().id, pinned);
  // Six images named "ubuntu", one in each scope, and the pinned one.
  EXPECT_EQ(name_entries(), 7U);

  // The listing goes by owner alone: of the six "ubuntu" images just the silo's own appears, not
  // those of the tenant or project beneath it, nor the public one.
  EXPECT_EQ(names(images.list_images_in_silo(silo).value()), std::vector<std::string>{"ubuntu"});
  EXPECT_EQ(names(images.list_images_in_tenant(tenant).value()),
            std::vector<std::string>{"ubuntu"});
  EXPECT_EQ(images.list_images_in_project(project).value().size(), 1U);
  EXPECT_EQ(images.list_images_for_user(user).value().size(), 1U);
  // An unknown silo gives an empty list, where creating an image for a missing owner answers "not
  // found".
  EXPECT_TRUE(images.list_images_in_silo(Uuid{}).value().empty());
  EXPECT_EQ(images.list_images_public().value(), std::vector<Image>{ubuntu});
  EXPECT_EQ(images.list_all_images().value().size(), 7U);
}

TEST_F(ImageCatalogue, RefusalsLeaveTheStateAsItWas) {
  images.create_image_public(content("ubuntu", "aa")).value();
  images.create_image_silo(silo, content("base", "bb")).value();
  const Image project_image = images.create_image_project(project, content("p", "cc")).value();
  const Image silo_image = images.create_image_silo(silo, content("other", "dd")).value();
  // A well-formed id that no owner or image here has, so it passes parsing and fails at the
  // lookup.
  const Uuid nobody = Uuid::parse("00000000-0000-4000-8000-0000000000ff").value();
  // Name and content are both unused, which leaves the pinned id as the one thing that can
  // collide.
  NewImage taken_pin = content("fresh", "ee");
  taken_pin.id = silo_image.id;

  // `run` defers the call, so it happens inside the state comparison below and not while the table
  // is being built.
  struct Case {
    std::string what;
    std::function<std::string()> run;
    std::string want;
  };
  // Several cases carry two faults at once to fix which is reported first: a bad name before a
  // missing owner or image, and a taken name before a taken id. The "copy" case gives its hash as
  // "BB" to collide with the image registered under "bb".
  const std::vector<Case> cases{
      {"empty name", [&] { return store_text(images.create_image_public(content("", "01"))); },
       "conflict: image is empty"},
      {"64 bytes",
       [&] { return store_text(images.create_image_public(content(std::string(64, 'a'), "01"))); },
       "conflict: image exceeds 63 bytes (64 given)"},
      {"a slash", [&] { return store_text(images.create_image_silo(silo, content("a/b", "01"))); },
       "conflict: image contains '/' which is reserved for key separators"},
      {"a tab inside",
       [&] { return store_text(images.create_image_silo(silo, content("a\tb", "01"))); },
       "conflict: image contains control byte 0x09"},
      {"a bad name before a missing owner",
       [&] { return store_text(images.create_image_silo(nobody, content(" a", "01"))); },
       "conflict: image has leading or trailing whitespace"},
      {"a missing owner",
       [&] { return store_text(images.create_image_tenant(nobody, content("a", "01"))); },
       "not found"},
      {"a taken public name",
       [&] { return store_text(images.create_image_public(content("ubuntu", "aa"))); },
       "conflict: public image with name \"ubuntu\" already exists"},
      {"a taken silo name before a taken id",
       [&] { return store_text(images.create_image_silo(silo, content("base", "bb"))); },
       fmt::format("conflict: image with name \"base\" already exists in silo {}", silo)},
      {"content registered in another scope",
       [&] { return store_text(images.create_image_tenant(tenant, content("copy", "BB"))); },
       fmt::format("conflict: image with id {} already exists; grant visibility instead of "
                   "re-importing",
                   derive_image_id_v2("bb"))},
      {"a taken pinned id", [&] { return store_text(images.create_image_user(user, taken_pin)); },
       fmt::format("conflict: image with id {} already exists; grant visibility instead of "
                   "re-importing",
                   silo_image.id)},
      {"a rename onto a name of the scope",
       [&] { return store_text(images.update_image(silo_image.id, "base", std::nullopt)); },
       "conflict: image with name \"base\" already exists in this scope"},
      {"a rename to a bad name of a missing image",
       [&] { return store_text(images.update_image(nobody, "", std::nullopt)); },
       "conflict: image is empty"},
      {"a grant on a public image",
       [&] {
         // The test never kept the public image's id; deriving it again from the hash "aa" gives
         // the same one.
         const Uuid id = derive_image_id_v2("aa");
         return store_text(images.grant_image(id, ImageGrant::Silo{silo}));
       },
       "conflict: global images are visible to everyone; grants do not apply"},
      {"a grant on a project's image",
       [&] { return store_text(images.grant_image(project_image.id, ImageGrant::Silo{silo})); },
       "conflict: grants apply only to silo/tenant-owned images"},
      {"grants replaced on a project's image",
       [&] {
         return store_text(
             images.replace_image_grants(project_image.id, {ImageGrant::Tenant{tenant}}));
       },
       "conflict: grants apply only to silo/tenant-owned images"},
      {"a missing image",
       [&] { return store_text(images.set_image_source_url(nobody, "https://x")); }, "not found"},
      {"a removed image", [&] { return store_text(images.delete_image(nobody)); }, "not found"},
  };
  for (const Case& c : cases) {
    // Each case runs against the same store, so a refusal that did change something could also
    // upset the cases after it.
    EXPECT_UNCHANGED(store, EXPECT_EQ(c.run(), c.want) << c.what);
  }

  // A move into a scope where the name is taken.
  const Image p2 = images.create_image_project(project, content("ubuntu", "ff")).value();
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(images.set_image_owner(p2.id, ImageScope::Public{})),
                                    "conflict: image with name \"ubuntu\" already exists in the "
                                    "new owner scope"));
}

// One store goes through a chain of changes, and each step builds on the names, owners and grants
// left by the one before.
TEST_F(ImageCatalogue, RenamesAndMovesKeepOneNameEntryAnImage) {
  const Image a = images.create_image_silo(silo, content("a", "01")).value();
  const Image b = images.create_image_silo(silo, content("b", "02")).value();
  images.create_image_public(content("pub", "03")).value();

  // A name free in the scope, then the freed name taken by another image.
  EXPECT_EQ(images.update_image(a.id, "pub", "first").value().name, "pub");
  // Possible only because the rename above released "a" in the silo. That rename to "pub" did not
  // clash with the public "pub", since names are unique within a scope.
  EXPECT_EQ(images.update_image(b.id, "a", std::nullopt).value().name, "a");
  // The own name with a description changes the description only; neither changes nothing.
  const Image same = images.update_image(b.id, "a", "").value();
  EXPECT_EQ(same.description, "");
  EXPECT_EQ(images.update_image(b.id, std::nullopt, std::nullopt).value(), same);
  // Three images and still three entries: both renames replaced an entry instead of adding one.
  EXPECT_EQ(name_entries(), 3U);

  // Grants are kept once and in order; a silo's and a tenant's grant of one uuid differ.
  images.grant_image(a.id, ImageGrant::Silo{other_silo}).value();
  // Repeating a grant succeeds and adds nothing, so the list below holds two grants after three
  // calls.
  images.grant_image(a.id, ImageGrant::Silo{other_silo}).value();
  const Image granted = images.grant_image(a.id, ImageGrant::Tenant{other_silo}).value();
  EXPECT_EQ(granted.grants, (std::vector<ImageGrant>{ImageGrant::Silo{other_silo},
                                                     ImageGrant::Tenant{other_silo}}));
  // Four grants go in and three come out: the second Tenant{tenant} is dropped, while Silo{tenant}
  // stays because its kind differs. The first occurrence keeps its place.
  EXPECT_EQ(images
                .replace_image_grants(b.id, {ImageGrant::Tenant{tenant}, ImageGrant::Silo{silo},
                                             ImageGrant::Tenant{tenant}, ImageGrant::Silo{tenant}})
                .value()
                .grants,
            (std::vector<ImageGrant>{ImageGrant::Tenant{tenant}, ImageGrant::Silo{silo},
                                     ImageGrant::Silo{tenant}}));

  // A move to a tenant keeps the grants, to public or system drops them.
  const Image moved = images.set_image_owner(a.id, ImageScope::Tenant{tenant}).value();
  EXPECT_EQ(moved.grants.size(), 2U);
  // Moving to the owner it already has returns the image unchanged, and its own name entry is not
  // taken for a clash.
  EXPECT_EQ(images.set_image_owner(a.id, ImageScope::Tenant{tenant}).value(), moved);
  // This image had three grants from the replacement above; a global scope keeps none of them.
  const Image global = images.set_image_owner(b.id, ImageScope::System{}).value();
  EXPECT_TRUE(global.grants.empty());
  EXPECT_FALSE(global.public_);
  // Both of the silo's images have moved away, one to the tenant and one to the system scope.
  EXPECT_EQ(names(images.list_images_in_silo(silo).value()), std::vector<std::string>{});
  EXPECT_EQ(name_entries(), 3U);

  // A project's image takes no grant but gives one back; a revoke of none changes nothing.
  EXPECT_EQ(images.revoke_image(a.id, ImageGrant::Silo{other_silo}).value().grants,
            std::vector<ImageGrant>{ImageGrant::Tenant{other_silo}});
  // The silo held no grant on this image, so the revoke succeeds and the one remaining grant
  // stays.
  EXPECT_EQ(images.revoke_image(a.id, ImageGrant::Silo{silo}).value().grants.size(), 1U);

  ImageCompatibility bhyve{.brand = "bhyve", .arch = "x86_64"};
  EXPECT_EQ(images.set_image_compatibility(a.id, bhyve).value().compatibility, bhyve);
  // An empty URL is stored as an empty string and not read as an absent value.
  EXPECT_EQ(images.set_image_source_url(a.id, "").value().source_url, "");

  images.delete_image(a.id).value();
  EXPECT_EQ(store_text(images.delete_image(a.id)), "not found");
  EXPECT_EQ(store_text(images.get_image(a.id)), "not found");
  // Deletion removes the name entry with the image, taking the total from three to two.
  EXPECT_EQ(name_entries(), 2U);
  // The deleted image was called "pub" and belonged to this tenant, so the create succeeds only if
  // its name was released.
  images.create_image_tenant(tenant, content("pub", "04")).value();
}

// Six images: one public, one system, one of the silo, two of the other silo lent to the silo and
// to the tenant, and one of the project.
TEST_F(ImageCatalogue, ListingsSelectByOwnerAndGrant) {
  images.create_image_public(content("pub", "01")).value();
  images.create_image_system(content("sys", "02")).value();
  images.create_image_silo(silo, content("mine", "03")).value();
  Image lent = images.create_image_silo(other_silo, content("lent", "05")).value();
  lent = images.grant_image(lent.id, ImageGrant::Silo{silo}).value();
  Image to_team = images.create_image_silo(other_silo, content("to-team", "06")).value();
  to_team = images.grant_image(to_team.id, ImageGrant::Tenant{tenant}).value();
  images.create_image_project(project, content("proj", "07")).value();

  using K = ImagePageFilter::Kind;
  // `visible` is what list_visible_images returns for the two optional owners; `paged` is what the
  // page filter in the same row selects.
  struct Case {
    std::optional<Uuid> silo_id, tenant_id;
    ImagePageFilter filter;
    std::vector<std::string> visible, paged;
  };
  // Visibility adds the public image to what the given owners own or are granted, so the row with
  // both owners sees four images. A page filter leaves the public one out unless asked for it, and
  // the plain Silo kind leaves out grants as well. The system image appears in no row, and the
  // project's image only under its own filter.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, {K::Public}, {"pub"}, {"pub"}},
      {silo, std::nullopt, {K::SiloAndGrants, silo}, {"lent", "mine", "pub"}, {"lent", "mine"}},
      {std::nullopt, tenant, {K::TenantAndGrants, tenant}, {"pub", "to-team"}, {"to-team"}},
      {silo, tenant, {K::Silo, silo}, {"lent", "mine", "pub", "to-team"}, {"mine"}},
      {std::nullopt, std::nullopt, {K::Project, project}, {"pub"}, {"proj"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(images.list_visible_images(c.silo_id, c.tenant_id).value()), c.visible);
    EXPECT_EQ(names(images.list_images_page(c.filter, std::nullopt, 100).value().items), c.paged);
  }
  // An owner without images gives an empty page, not an error.
  EXPECT_EQ(images.list_images_page({K::User, user}, std::nullopt, 100).value().count, 0U);

  // Pages by id: 0 reads as 1, each page starts after its cursor, and the last one says so.
  std::vector<Uuid> seen;
  std::optional<Uuid> after;
  // The loop runs until a page reports nothing further; the last page is a full one, so `has_more`
  // must say whether another image follows, not whether the page was filled.
  for (bool more = true; more;) {
    const Page<Image> page = images.list_all_images_page(after, 0).value();
    // Stops the test on an empty page, where `front()` would be undefined and the loop might not
    // end.
    ASSERT_EQ(page.items.size(), 1U);
    seen.push_back(page.items.front().id);
    after = page.last;
    more = page.has_more;
  }
  EXPECT_EQ(seen.size(), 6U);  // the system image too
  // The ids were collected page by page, so this also shows that the order holds across page
  // boundaries.
  EXPECT_TRUE(std::ranges::is_sorted(seen));
  // A cursor on the highest id leaves nothing after it: the page is empty, and with no item there
  // is no new cursor either.
  const Page<Image> past = images.list_all_images_page(seen.back(), 20'000).value();
  EXPECT_TRUE(past.items.empty());
  EXPECT_FALSE(past.last);
  EXPECT_FALSE(past.has_more);
}

}  // namespace
}  // namespace corvel::store::mem
