#include "corveld-store/compute/image_catalog.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "corvel-base/unicode.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store {

Image build_image(const Uuid& id, const ImageScope& scope, const NewImage& request, Time now) {
  return {.id = id,
          .scope = scope,
          .name = request.name,
          .description = request.description.value_or(""),
          .os = request.os,
          .version = request.version,
          .size_bytes = request.size_bytes,
          .sha256 = request.sha256,
          .source_url = request.source_url,
          .compatibility = request.compatibility,
          .public_ = scope.is<ImageScope::Public>(),
          .grants = {},
          .created_at = now};
}

Uuid registered_image_id(const NewImage& request) {
  return request.id ? *request.id : derive_image_id_v2(request.sha256);
}

std::optional<Uuid> image_owner(const ImageScope& scope) {
  return scope.match(
      [](const ImageScope::Silo& s) -> std::optional<Uuid> { return s.silo_id; },
      [](const ImageScope::Tenant& s) -> std::optional<Uuid> { return s.tenant_id; },
      [](const ImageScope::Project& s) -> std::optional<Uuid> { return s.project_id; },
      [](const ImageScope::User& s) -> std::optional<Uuid> { return s.user_id; },
      [](const auto&) -> std::optional<Uuid> { return std::nullopt; });
}

Result<> check_image_name(std::string_view name) {
  if (auto checked = check_basics("image", name, 63, false); !checked) {
    return as_store_error(checked.error());
  }
  return {};
}

Error image_name_taken(const ImageScope& scope, std::string_view name) {
  return scope.match(
      [&](const ImageScope::Public&) {
        return conflict("public image with name {} already exists", quote(name));
      },
      [&](const ImageScope::System&) {
        return conflict("system image with name {} already exists", quote(name));
      },
      [&](const ImageScope::Silo& s) {
        return conflict("image with name {} already exists in silo {}", quote(name), s.silo_id);
      },
      [&](const ImageScope::Tenant& s) {
        return conflict("image with name {} already exists in tenant {}", quote(name), s.tenant_id);
      },
      [&](const ImageScope::Project& s) {
        return conflict("image with name {} already exists in project {}", quote(name),
                        s.project_id);
      },
      [&](const ImageScope::User& s) {
        return conflict("image with name {} already exists for user {}", quote(name), s.user_id);
      });
}

Error image_name_taken_in_scope(std::string_view name) {
  return conflict("image with name {} already exists in this scope", quote(name));
}

Error image_name_taken_in_new_scope(std::string_view name) {
  return conflict("image with name {} already exists in the new owner scope", quote(name));
}

Error image_id_taken(const Uuid& id) {
  return conflict("image with id {} already exists; grant visibility instead of re-importing", id);
}

Result<> check_grantable(const Image& image) {
  if (image.scope.is<ImageScope::Public>()) {
    return conflict("global images are visible to everyone; grants do not apply");
  }
  if (!image.scope.is<ImageScope::Silo>() && !image.scope.is<ImageScope::Tenant>()) {
    return conflict("grants apply only to silo/tenant-owned images");
  }
  return {};
}

Result<> add_grant(Image& image, const ImageGrant& grant) {
  TRY(check_grantable(image));
  if (std::ranges::find(image.grants, grant) == image.grants.end()) image.grants.push_back(grant);
  return {};
}

void revoke_grant(Image& image, const ImageGrant& grant) {
  if (image.scope.is<ImageScope::Public>()) return;
  std::erase(image.grants, grant);
}

Result<> replace_grants(Image& image, const std::vector<ImageGrant>& grants) {
  if (!grants.empty()) TRY(check_grantable(image));
  // A grant as a key that orders: its kind, then the id it names.
  const auto key = [](const ImageGrant& grant) {
    return grant.match(
        [](const ImageGrant::Silo& silo) { return std::pair{0, silo.silo_id}; },
        [](const ImageGrant::Tenant& tenant) { return std::pair{1, tenant.tenant_id}; });
  };
  std::set<std::pair<int, Uuid>> seen;
  std::vector<ImageGrant> kept;
  for (const ImageGrant& grant : grants) {
    if (seen.insert(key(grant)).second) kept.push_back(grant);
  }
  image.grants = std::move(kept);
  return {};
}

void move_image(Image& image, const ImageScope& scope) {
  image.scope = scope;
  image.public_ = scope.is<ImageScope::Public>();
  if (scope.is<ImageScope::Public>() || scope.is<ImageScope::System>()) image.grants.clear();
}

namespace {

bool granted(const Image& image, const ImageGrant& grant) {
  return std::ranges::find(image.grants, grant) != image.grants.end();
}

bool owned_by_silo(const Image& image, const Uuid& id) {
  const auto* silo = image.scope.get_if<ImageScope::Silo>();
  return silo && silo->silo_id == id;
}

bool owned_by_tenant(const Image& image, const Uuid& id) {
  const auto* tenant = image.scope.get_if<ImageScope::Tenant>();
  return tenant && tenant->tenant_id == id;
}

}  // namespace

bool visible_to(const Image& image, const std::optional<Uuid>& silo_id,
                const std::optional<Uuid>& tenant_id) {
  if (image.public_ || image.scope.is<ImageScope::Public>()) return true;
  if (silo_id && (owned_by_silo(image, *silo_id) || granted(image, ImageGrant::Silo{*silo_id}))) {
    return true;
  }
  return tenant_id &&
         (owned_by_tenant(image, *tenant_id) || granted(image, ImageGrant::Tenant{*tenant_id}));
}

bool ImagePageFilter::selects(const Image& image) const {
  switch (kind) {
    case Kind::Public:
      return image.scope.is<ImageScope::Public>();
    case Kind::Silo:
      return owned_by_silo(image, id);
    case Kind::Tenant:
      return owned_by_tenant(image, id);
    case Kind::Project: {
      const auto* project = image.scope.get_if<ImageScope::Project>();
      return project && project->project_id == id;
    }
    case Kind::User: {
      const auto* user = image.scope.get_if<ImageScope::User>();
      return user && user->user_id == id;
    }
    case Kind::SiloAndGrants:
      return owned_by_silo(image, id) || granted(image, ImageGrant::Silo{id});
    case Kind::TenantAndGrants:
      return owned_by_tenant(image, id) || granted(image, ImageGrant::Tenant{id});
  }
  return false;
}

bool scope_visible_in(const ImageScope& scope, const Uuid& silo_id, const Uuid& tenant_id,
                      const std::optional<Uuid>& project_id) {
  return scope.match([](const ImageScope::Public&) { return true; },
                     [](const ImageScope::System&) { return false; },
                     [&](const ImageScope::Silo& s) { return s.silo_id == silo_id; },
                     [&](const ImageScope::Tenant& t) { return t.tenant_id == tenant_id; },
                     [&](const ImageScope::Project& p) { return p.project_id == project_id; },
                     [](const ImageScope::User&) { return false; });
}

}  // namespace corvel::store
