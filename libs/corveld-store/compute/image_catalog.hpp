// The rules of the image catalogue: the record a registration builds, the owner key of an image's
// name, the refusals of taken names and ids, grants and moves between owners, and who sees an
// image.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/image.hpp"

namespace corvel::store {

/// The record of a new image: the request's fields under `id` and `scope`, no grants, `public_`
/// exactly for the public scope. The request's own `id` is not read: the caller chose `id`.
Image build_image(const Uuid& id, const ImageScope& scope, const NewImage& request, Time now);

/// The id a registration stores: the pinned one, else the id of the content.
Uuid registered_image_id(const NewImage& request);

/// The owner of an owned scope (silo, tenant, project, user); none for public and system.
std::optional<Uuid> image_owner(const ImageScope& scope);

/// The name check of every registration and rename.
Result<> check_image_name(std::string_view name);

/// A registration whose name the owner holds already, in the words of its scope.
Error image_name_taken(const ImageScope& scope, std::string_view name);
/// A rename to a name that another image of the scope holds.
Error image_name_taken_in_scope(std::string_view name);
/// A move into a scope where another image holds the name.
Error image_name_taken_in_new_scope(std::string_view name);
/// A registration of content (or a pinned id) that the catalogue holds already, in any scope.
Error image_id_taken(const Uuid& id);

/// Whether grants may be set on the image: only a silo's or a tenant's image takes them.
Result<> check_grantable(const Image& image);
/// Adds the grant unless the image carries it; refused as `check_grantable` refuses.
Result<> add_grant(Image& image, const ImageGrant& grant);
/// Drops every copy of the grant, the order of the rest kept; a public image's grants stay.
void revoke_grant(Image& image, const ImageGrant& grant);
/// The grants replaced whole, each kept once in first-seen order; an empty list suits any scope.
Result<> replace_grants(Image& image, const std::vector<ImageGrant>& grants);
/// The image moved to `scope`: `public_` follows it, and a move to public or system drops the
/// grants. The caller has checked the name in the new scope.
void move_image(Image& image, const ImageScope& scope);

/// Whether a principal of the silo and the tenant (either may be none) sees the image: public
/// images, its own silo's or tenant's, and those granted to it.
bool visible_to(const Image& image, const std::optional<Uuid>& silo_id,
                const std::optional<Uuid>& tenant_id);

/// Whether the members of the tenant (and of the project, when one is named) may use an image by
/// its scope alone: public, their silo's, their tenant's, the project's. Grants are not read.
bool scope_visible_in(const ImageScope& scope, const Uuid& silo_id, const Uuid& tenant_id,
                      const std::optional<Uuid>& project_id);

/// Which images a page of the catalogue lists: one owner's, or a silo's or tenant's with those
/// granted to it. No filter lists system images.
struct ImagePageFilter {
  enum class Kind { Public, Silo, Tenant, Project, User, SiloAndGrants, TenantAndGrants };
  Kind kind = Kind::Public;
  /// The owner; unused for `Public`.
  Uuid id;

  bool selects(const Image& image) const;
};

}  // namespace corvel::store
