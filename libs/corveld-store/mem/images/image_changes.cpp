// Changes of one image: a new name or description, a move to another owner, its grants, its
// source and compatibility, and its removal. A name moves within the scope's index with the
// record, so every image keeps exactly one name entry.
#include "corveld-store/compute/image_catalog.hpp"
#include "corveld-store/mem/images/images.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

// The shared path of the edits in this file: copy the stored image, let the edit alter the copy,
// put the copy back and answer it. An unknown id fails before the edit is called. The edit sees
// the table as const, so it can look up names but cannot store anything itself.
template <class Edit>
Result<Image> MemImages::edit_image(Hooks hooks, const Uuid& id, Edit&& edit) {
  return frame_.change(hooks, [&](Inner& inner) -> Result<Image> {
    Images& images = inner.compute->images;
    // A copy and not a reference, so that an edit which refuses halfway leaves the stored image as
    // it was.
    Image image = *TRY(stored(images, id));
    // An edit that cannot refuse returns void, which TRY could not unwrap, so the kind of edit is
    // settled at compile time.
    if constexpr (std::is_void_v<std::invoke_result_t<Edit&, const Images&, Image&>>) {
      edit(images, image);
    } else {
      TRY(edit(images, image));
    }
    // The image goes back through put because an edit may have changed its name or scope, by which
    // holder finds it.
    TRY(images.put(id, image));
    return image;
  });
}

Result<Image> MemImages::update_image(const Uuid& id, const std::optional<std::string>& name,
                                      const std::optional<std::string>& description) {
  // The name's form is checked before the lock is asked for.
  if (name) TRY(check_image_name(*name));
  return edit_image(writes("update_image"), id,
                    [&](const Images& images, Image& image) -> Result<> {
                      // An image given its present name skips the lookup; otherwise it would find
                      // itself as the holder, and renaming "web" to "web" would be refused.
                      if (name && *name != image.name) {
                        if (images.holder(image.scope, *name))
                          return image_name_taken_in_scope(*name);
                        image.name = *name;
                      }
                      // An absent description keeps the old one, while a present but empty one
                      // clears it. A refused name returns above, so the description is not changed
                      // either.
                      if (description) image.description = *description;
                      return {};
                    });
}

Result<Image> MemImages::set_image_owner(const Uuid& id, const ImageScope& scope) {
  return edit_image(writes("set_image_owner"), id,
                    [&](const Images& images, Image& image) -> Result<> {
                      // Moving to the present owner succeeds without a lookup, which would find
                      // this very image under its own name and refuse.
                      if (image.scope == scope) return {};
                      // The name goes along with the image, so it must be free in the new scope
                      // before the move.
                      if (images.holder(scope, image.name)) {
                        return image_name_taken_in_new_scope(image.name);
                      }
                      move_image(image, scope);
                      return {};
                    });
}

Result<Image> MemImages::grant_image(const Uuid& id, const ImageGrant& grant) {
  return edit_image(writes("grant_image"), id,
                    [&](const Images&, Image& image) { return add_grant(image, grant); });
}

Result<Image> MemImages::revoke_image(const Uuid& id, const ImageGrant& grant) {
  // The braces discard what revoke_grant returns, so edit_image takes its void branch and stores
  // the image again, whatever the call found.
  return edit_image(writes("revoke_image"), id,
                    [&](const Images&, Image& image) { revoke_grant(image, grant); });
}

Result<Image> MemImages::replace_image_grants(const Uuid& id, std::vector<ImageGrant> grants) {
  // If the new grants are refused, the working copy is dropped and the old grants stay in force.
  return edit_image(writes("replace_image_grants"), id,
                    [&](const Images&, Image& image) { return replace_grants(image, grants); });
}

Result<Image> MemImages::set_image_source_url(const Uuid& id, std::string url) {
  return edit_image(writes("set_image_source_url"), id,
                    [&](const Images&, Image& image) { image.source_url = url; });
}

Result<Image> MemImages::set_image_compatibility(const Uuid& id, ImageCompatibility compatibility) {
  return edit_image(writes("set_image_compatibility"), id,
                    [&](const Images&, Image& image) { image.compatibility = compatibility; });
}

Result<> MemImages::delete_image(const Uuid& id) {
  return frame_.change(writes("delete_image"), [&](Inner& inner) -> Result<> {
    // Removing an image a second time answers not found, as the first removal left nothing to
    // erase.
    if (!inner.compute->images.erase(id)) return not_found();
    return {};
  });
}

}  // namespace corvel::store::mem
