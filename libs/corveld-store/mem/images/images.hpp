// The image family of the in-memory store: the image catalogue and the package versions, both in
// `ComputeArea`. Its bodies are split by subject: image_registration.cpp (the six registrations),
// image_reads.cpp (reads and listings), image_changes.cpp (renames, moves, grants, setters and
// removal) and packages.cpp.
#pragma once

#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemImages final : public ImageStore {
 public:
  explicit MemImages(Frame& frame) : frame_(frame) {}

  Result<std::vector<Image>> list_visible_images_in_tenant(const Uuid& tenant_id) override;
  Result<std::vector<Image>> list_visible_images_in_project(const Uuid& project_id) override;
  Result<Image> create_image_public(NewImage request) override;
  Result<Image> create_image_system(NewImage request) override;
  Result<Image> create_image_silo(const Uuid& silo_id, NewImage request) override;
  Result<Image> create_image_tenant(const Uuid& tenant_id, NewImage request) override;
  Result<Image> create_image_project(const Uuid& project_id, NewImage request) override;
  Result<Image> create_image_user(const Uuid& user_id, NewImage request) override;

  Result<Image> get_image(const Uuid& id) override;
  Result<std::vector<Image>> list_all_images() override;
  Result<Page<Image>> list_all_images_page(const std::optional<Uuid>& after,
                                           uint64_t limit) override;
  Result<Page<Image>> list_images_page(const ImagePageFilter& filter,
                                       const std::optional<Uuid>& after, uint64_t limit) override;
  Result<std::vector<Image>> list_images_public() override;
  Result<std::vector<Image>> list_visible_images(const std::optional<Uuid>& silo_id,
                                                 const std::optional<Uuid>& tenant_id) override;
  Result<std::vector<Image>> list_images_in_silo(const Uuid& silo_id) override;
  Result<std::vector<Image>> list_images_in_tenant(const Uuid& tenant_id) override;
  Result<std::vector<Image>> list_images_in_project(const Uuid& project_id) override;
  Result<std::vector<Image>> list_images_for_user(const Uuid& user_id) override;

  Result<Image> update_image(const Uuid& id, const std::optional<std::string>& name,
                             const std::optional<std::string>& description) override;
  Result<> delete_image(const Uuid& id) override;
  Result<Image> grant_image(const Uuid& id, const ImageGrant& grant) override;
  Result<Image> revoke_image(const Uuid& id, const ImageGrant& grant) override;
  Result<Image> replace_image_grants(const Uuid& id, std::vector<ImageGrant> grants) override;
  Result<Image> set_image_owner(const Uuid& id, const ImageScope& scope) override;
  Result<Image> set_image_source_url(const Uuid& id, std::string url) override;
  Result<Image> set_image_compatibility(const Uuid& id, ImageCompatibility compatibility) override;

  Result<Package> get_package(const Uuid& id) override;
  Result<Package> get_active_package(const Uuid& silo_id, std::string_view name) override;
  Result<std::vector<Package>> list_packages(const Uuid& silo_id) override;
  Result<Package> create_package(const Uuid& silo_id, NewPackage request) override;
  Result<Package> update_package(const Uuid& silo_id, NewPackage request) override;
  Result<Package> set_package_active(const Uuid& id, bool active) override;
  Result<std::vector<Package>> list_silo_package_versions(const Uuid& silo_id) override;
  Result<std::vector<Package>> list_package_versions(const Uuid& silo_id,
                                                     std::string_view name) override;

 private:
  /// A registration in `scope`; `owner_exists` reads whether its owner is stored (public and
  /// system images have none to look up).
  Result<Image> register_image(Hooks hooks, ImageScope scope, NewImage request,
                               bool (*owner_exists)(const Inner&, const Uuid&));
  /// The images of one owner scope, in the table's order.
  Result<std::vector<Image>> owned_images(Hooks hooks, ImagePageFilter filter);
  /// A change of one image by `edit`, which may refuse; answers the image as it is then.
  template <class Edit>
  Result<Image> edit_image(Hooks hooks, const Uuid& id, Edit&& edit);

  Frame& frame_;
};

}  // namespace corvel::store::mem
