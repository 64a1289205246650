// Reads and listings of the image catalogue: one image, every image, pages by id under a filter,
// what a principal sees and what one owner owns.
#include "corveld-store/compute/image_catalog.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/images/images.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

/// The copies of the images that `keep` selects, in the table's order.
template <class Keep>
std::vector<Image> images_where(const Inner& inner, Keep&& keep) {
  std::vector<Image> kept;
  for (const auto& [id, image] : inner.compute->images) {
    // The images are copied while the look is running, so the result stays valid after later
    // changes to the table.
    if (keep(image)) kept.push_back(image);
  }
  return kept;
}

}  // namespace

Result<Image> MemImages::get_image(const Uuid& id) {
  return frame_.look(reads("get_image"), [&](const Inner& inner) -> Result<Image> {
    // The copy is made inside the look, so the caller never holds a pointer into the table. An
    // unknown id leaves through TRY as an error.
    return *TRY(stored(inner.compute->images, id));
  });
}

Result<std::vector<Image>> MemImages::list_all_images() {
  return frame_.look(reads("list_all_images"),
                     [](const Inner& inner) -> Result<std::vector<Image>> {
                       return images_where(inner, [](const Image&) { return true; });
                     });
}

// Without a filter the table itself can serve as the index of the page, so no list of ids is built
// first, unlike in list_images_page.
Result<Page<Image>> MemImages::list_all_images_page(const std::optional<Uuid>& after,
                                                    uint64_t limit) {
  return frame_.look(reads("list_all_images_page"), [&](const Inner& inner) -> Result<Page<Image>> {
    return index_page<Image>(inner.compute->images, after, limit, MAX_PAGE);
  });
}

Result<Page<Image>> MemImages::list_images_page(const ImagePageFilter& filter,
                                                const std::optional<Uuid>& after, uint64_t limit) {
  return frame_.look(reads("list_images_page"), [&](const Inner& inner) -> Result<Page<Image>> {
    const Images& images = inner.compute->images;
    // The filter is applied before paging, so the limit counts selected images. With ids 1 to 5
    // stored and 2, 4 and 5 selected, the page is cut from 2, 4, 5 and not from 1 to 5.
    std::vector<Uuid> ids;
    for (const auto& [id, image] : images) {
      if (filter.selects(image)) ids.push_back(id);
    }
    // Ids are gathered instead of whole images, which spares copying those outside the page. The
    // callback turns an id back into its image within the same look, so an id gathered above is
    // still stored.
    return index_page<Image>(std::move(ids), after, limit, MAX_PAGE,
                             [&](const Uuid& id) { return images.find(id); });
  });
}

Result<std::vector<Image>> MemImages::list_images_public() {
  // Public images have no owner, so the filter carries a kind and no id.
  return owned_images(reads("list_images_public"), {.kind = ImagePageFilter::Kind::Public});
}

Result<std::vector<Image>> MemImages::list_visible_images(const std::optional<Uuid>& silo_id,
                                                          const std::optional<Uuid>& tenant_id) {
  return frame_.look(
      reads("list_visible_images"), [&](const Inner& inner) -> Result<std::vector<Image>> {
        // What a principal sees can span several owners, so this asks visible_to about an image
        // instead of using a filter for one owner. Either id may be absent and is passed on as it
        // is.
        return images_where(
            inner, [&](const Image& image) { return visible_to(image, silo_id, tenant_id); });
      });
}

// The caller supplies the hooks, so a listing runs under its own operation name although the body
// is shared. The owner is not looked up: one without images gives an empty list, not an error.
Result<std::vector<Image>> MemImages::owned_images(Hooks hooks, ImagePageFilter filter) {
  return frame_.look(hooks, [&](const Inner& inner) -> Result<std::vector<Image>> {
    return images_where(inner, [&](const Image& image) { return filter.selects(image); });
  });
}

Result<std::vector<Image>> MemImages::list_images_in_silo(const Uuid& silo_id) {
  return owned_images(reads("list_images_in_silo"),
                      {.kind = ImagePageFilter::Kind::Silo, .id = silo_id});
}

Result<std::vector<Image>> MemImages::list_images_in_tenant(const Uuid& tenant_id) {
  return owned_images(reads("list_images_in_tenant"),
                      {.kind = ImagePageFilter::Kind::Tenant, .id = tenant_id});
}

Result<std::vector<Image>> MemImages::list_images_in_project(const Uuid& project_id) {
  return owned_images(reads("list_images_in_project"),
                      {.kind = ImagePageFilter::Kind::Project, .id = project_id});
}

Result<std::vector<Image>> MemImages::list_images_for_user(const Uuid& user_id) {
  // The kind must match the id passed with it: a Uuid does not tell whether it names a user, a
  // project, a tenant or a silo.
  return owned_images(reads("list_images_for_user"),
                      {.kind = ImagePageFilter::Kind::User, .id = user_id});
}

}  // namespace corvel::store::mem
