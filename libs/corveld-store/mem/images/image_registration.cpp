// The six registrations of an image, one per kind of owner: the name's form before the lock, then
// the owner, the name within the owner and the id in the whole catalogue, in that order.
#include "corveld-store/compute/image_catalog.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/images/images.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

// The store keeps a reference to the frame and does not own it, so the frame must outlive the
// store.
std::unique_ptr<ImageStore> make_image_store(Frame& frame) {
  return std::make_unique<MemImages>(frame);
}

// The owner check, the name check, the id check and the put run in one change, so an owner seen
// here is still stored when its image is added. A refusal at any of the checks stores nothing.
Result<Image> MemImages::register_image(Hooks hooks, ImageScope scope, NewImage request,
                                        bool (*owner_exists)(const Inner&, const Uuid&)) {
  auto check = [&] { return check_image_name(request.name); };
  return frame_.change(hooks, check, [&](Inner& inner) -> Result<Image> {
    Images& images = inner.compute->images;
    // The pointer is called just for a scope that has an owner. This is what lets the public and
    // system registrations pass nullptr.
    if (const auto owner = image_owner(scope); owner && !owner_exists(inner, *owner)) {
      return not_found();
    }
    // The holder is looked up within the scope, so two owners may each have an image of the same
    // name. When both name and id are taken, the name is what gets reported.
    if (images.holder(scope, request.name)) return image_name_taken(scope, request.name);
    const Uuid id = registered_image_id(request);
    // Ids are unique across owners. Without this check the put would replace an image already
    // stored under the id, as it does for edits.
    if (images.contains(id)) return image_id_taken(id);
    // The time is read inside the change, after the checks have passed.
    Image image = build_image(id, scope, request, frame_.now());
    TRY(images.put(id, image));
    return image;
  });
}

Result<Image> MemImages::create_image_public(NewImage request) {
  // No owner lookup is needed for this scope, so nullptr is never called.
  return register_image(writes("create_image_public"), ImageScope::Public{}, std::move(request),
                        nullptr);
}

Result<Image> MemImages::create_image_system(NewImage request) {
  return register_image(writes("create_image_system"), ImageScope::System{}, std::move(request),
                        nullptr);
}

Result<Image> MemImages::create_image_silo(const Uuid& silo_id, NewImage request) {
  // The lambda captures nothing, as it must to become a plain function pointer; the silo's id
  // reaches it as the owner argument.
  return register_image(
      writes("create_image_silo"), ImageScope::Silo{silo_id}, std::move(request),
      [](const Inner& inner, const Uuid& owner) { return inner.tenancy->silos.contains(owner); });
}

Result<Image> MemImages::create_image_tenant(const Uuid& tenant_id, NewImage request) {
  // The tenant's id goes into the scope, and register_image takes it out again for the lookup, so
  // the owner checked is the owner stored.
  return register_image(
      writes("create_image_tenant"), ImageScope::Tenant{tenant_id}, std::move(request),
      [](const Inner& inner, const Uuid& owner) { return inner.tenancy->tenants.contains(owner); });
}

Result<Image> MemImages::create_image_project(const Uuid& project_id, NewImage request) {
  return register_image(writes("create_image_project"), ImageScope::Project{project_id},
                        std::move(request), [](const Inner& inner, const Uuid& owner) {
                          return inner.tenancy->projects.contains(owner);
                        });
}

Result<Image> MemImages::create_image_user(const Uuid& user_id, NewImage request) {
  // A user's image needs a stored user; an unknown id is refused as not found before the name is
  // looked up.
  return register_image(
      writes("create_image_user"), ImageScope::User{user_id}, std::move(request),
      [](const Inner& inner, const Uuid& owner) { return inner.tenancy->users.contains(owner); });
}

}  // namespace corvel::store::mem
