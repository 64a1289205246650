// The images and packages that silos, tenants and projects publish.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/image_catalog.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/contract/page.hpp"

namespace corvel::store {

class ImageStore {
 public:
  virtual ~ImageStore();

  // Registration. The id is the request's pinned one, else that of its content, whatever the
  // scope: content is registered once and shared by grants. A name is unique within its owner.

  virtual Result<Image> create_image_public(NewImage request) = 0;
  virtual Result<Image> create_image_system(NewImage request) = 0;
  /// The owner must exist (NotFound).
  virtual Result<Image> create_image_silo(const Uuid& silo_id, NewImage request) = 0;
  virtual Result<Image> create_image_tenant(const Uuid& tenant_id, NewImage request) = 0;
  virtual Result<Image> create_image_project(const Uuid& project_id, NewImage request) = 0;
  virtual Result<Image> create_image_user(const Uuid& user_id, NewImage request) = 0;

  // Reads and listings; the ones that do not page come in no particular order.

  virtual Result<Image> get_image(const Uuid& id) = 0;
  /// Every image of every scope.
  virtual Result<std::vector<Image>> list_all_images() = 0;
  virtual Result<Page<Image>> list_all_images_page(const std::optional<Uuid>& after,
                                                   uint64_t limit) = 0;
  /// The images that `filter` selects, by id.
  virtual Result<Page<Image>> list_images_page(const ImagePageFilter& filter,
                                               const std::optional<Uuid>& after,
                                               uint64_t limit) = 0;
  virtual Result<std::vector<Image>> list_images_public() = 0;
  /// What a principal of the silo and the tenant sees: public images, and the silo's and the
  /// tenant's own and granted ones.
  virtual Result<std::vector<Image>> list_visible_images(const std::optional<Uuid>& silo_id,
                                                         const std::optional<Uuid>& tenant_id) = 0;
  /// What the members of a tenant may use by scope alone: public images and the tenant's silo's
  /// and its own; `NotFound` for no such tenant.
  virtual Result<std::vector<Image>> list_visible_images_in_tenant(const Uuid& tenant_id) = 0;
  /// The same for a project, whose own images join them; `NotFound` for no such project or
  /// tenant.
  virtual Result<std::vector<Image>> list_visible_images_in_project(const Uuid& project_id) = 0;
  /// The images the owner owns; grants are not consulted.
  virtual Result<std::vector<Image>> list_images_in_silo(const Uuid& silo_id) = 0;
  virtual Result<std::vector<Image>> list_images_in_tenant(const Uuid& tenant_id) = 0;
  virtual Result<std::vector<Image>> list_images_in_project(const Uuid& project_id) = 0;
  virtual Result<std::vector<Image>> list_images_for_user(const Uuid& user_id) = 0;

  // Changes of one image; each answers the image as it now is.

  /// A new name within the image's scope, a new description (empty clears it), or both.
  virtual Result<Image> update_image(const Uuid& id, const std::optional<std::string>& name,
                                     const std::optional<std::string>& description) = 0;
  /// Removes the image; instances made from it keep their image id.
  virtual Result<> delete_image(const Uuid& id) = 0;
  virtual Result<Image> grant_image(const Uuid& id, const ImageGrant& grant) = 0;
  virtual Result<Image> revoke_image(const Uuid& id, const ImageGrant& grant) = 0;
  virtual Result<Image> replace_image_grants(const Uuid& id, std::vector<ImageGrant> grants) = 0;
  /// A move to another owner, whom the store does not look up.
  virtual Result<Image> set_image_owner(const Uuid& id, const ImageScope& scope) = 0;
  virtual Result<Image> set_image_source_url(const Uuid& id, std::string url) = 0;
  virtual Result<Image> set_image_compatibility(const Uuid& id,
                                                ImageCompatibility compatibility) = 0;

  // Packages: immutable versions of a family (silo, name), at most one of them active.

  virtual Result<Package> get_package(const Uuid& id) = 0;
  /// The family's active version.
  virtual Result<Package> get_active_package(const Uuid& silo_id, std::string_view name) = 0;
  /// The active version of each of the silo's families.
  virtual Result<std::vector<Package>> list_packages(const Uuid& silo_id) = 0;
  /// Version 1 of a new family.
  virtual Result<Package> create_package(const Uuid& silo_id, NewPackage request) = 0;
  /// The family's next version, active, retiring the version that was.
  virtual Result<Package> update_package(const Uuid& silo_id, NewPackage request) = 0;
  /// Reinstates (true) or retires (false) one version.
  virtual Result<Package> set_package_active(const Uuid& id, bool active) = 0;

  /// Every version of every package of the silo, retired ones included, by name in byte order
  /// and then by version.
  virtual Result<std::vector<Package>> list_silo_package_versions(const Uuid& silo_id) = 0;

  /// Every version of the silo's package of exactly this name, by version.
  virtual Result<std::vector<Package>> list_package_versions(const Uuid& silo_id,
                                                             std::string_view name) = 0;
};

}  // namespace corvel::store
