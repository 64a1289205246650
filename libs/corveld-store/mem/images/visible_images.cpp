// The images that the members of a tenant or a project may use, by the images' scopes.
#include "corveld-store/compute/image_catalog.hpp"
#include "corveld-store/mem/images/images.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// Walks the whole image map and copies out each image whose scope admits the tenant's silo, the
// tenant itself and the given project. An empty `project_id` means no project is named. The answer
// keeps the map's order, and its cost grows with all stored images, not only with the visible
// ones.
std::vector<Image> visible(const Inner& inner, const Tenant& tenant,
                           const std::optional<Uuid>& project_id) {
  std::vector<Image> found;
  for (const auto& [id, image] : inner.compute->images) {
    if (scope_visible_in(image.scope, tenant.silo_id, tenant.id, project_id))
      found.push_back(image);
  }
  return found;
}

}  // namespace

Result<std::vector<Image>> MemImages::list_visible_images_in_tenant(const Uuid& tenant_id) {
  return frame_.look(reads("list_visible_images_in_tenant"),
                     [&](const Inner& inner) -> Result<std::vector<Image>> {
                       // An unknown tenant fails here, so an empty list means a known tenant with
                       // no visible image.
                       const Tenant* tenant = TRY(stored(inner.tenancy->tenants, tenant_id));
                       return visible(inner, *tenant, std::nullopt);
                     });
}

Result<std::vector<Image>> MemImages::list_visible_images_in_project(const Uuid& project_id) {
  return frame_.look(reads("list_visible_images_in_project"),
                     [&](const Inner& inner) -> Result<std::vector<Image>> {
                       const Project* project = TRY(stored(inner.tenancy->projects, project_id));
                       // The project gives only its tenant's id, while the scope check also needs
                       // the silo, which the tenant record holds.
                       const Tenant* tenant =
                           TRY(stored(inner.tenancy->tenants, project->tenant_id));
                       return visible(inner, *tenant, project_id);
                     });
}

}  // namespace corvel::store::mem
