/*
 * Lays out images as a table and as a list of fields. An image's scope is a variant, and both
 * layouts split it into a kind, which is the variant's tag, and an owner, which is the id held by
 * the alternative in use. The table shows a missing owner as an absent value, while the field list
 * drops the row.
 */
#include "corveladm/views/images.hpp"

namespace corveladm::views {

using admin::Image;
using admin::ImageScope;

namespace {

std::string_view scope_kind(const Image& image) {
  return record::tag_of(image.scope);
}

/// Public and system images have none.
std::optional<Uuid> owner_of(const Image& image) {
  // The scope holds one alternative at a time, so at most one of these tests succeeds and their
  // order does not matter. A new scope with an owner needs its own line, or it falls through to no
  // owner.
  if (const auto* silo = image.scope.get_if<ImageScope::Silo>()) return silo->silo_id;
  if (const auto* tenant = image.scope.get_if<ImageScope::Tenant>()) return tenant->tenant_id;
  if (const auto* project = image.scope.get_if<ImageScope::Project>()) return project->project_id;
  if (const auto* user = image.scope.get_if<ImageScope::User>()) return user->user_id;
  return std::nullopt;
}

}  // namespace

constexpr Column IMAGE_COLUMNS[] = {
    column<&Image::id, short_id>("shortid"),
    column<&Image::id>("id"),
    column<&Image::name>("name"),
    column<&Image::version>("version"),
    column<&Image::os>("os"),
    column<scope_kind>("scope"),
    column<owner_of, short_id>("owner"),
    column<&Image::size_bytes, human_bytes>("size").right(),
    column<&Image::size_bytes>("size_bytes").right(),
    column<&Image::public_>("public"),
    column<&Image::sha256>("sha256"),
    column<&Image::created_at, age_now>("age"),
    column<&Image::created_at>("created_at"),
};
// The default list shows the readable size, and the long list the exact byte count.
constinit const View<Image> IMAGE{
    {.default_list = "shortid,name,version,os,scope,size,age",
     .long_list = "id,name,version,os,scope,owner,size_bytes,public,sha256,created_at",
     .default_sort = "name"},
    IMAGE_COLUMNS,
};

Fields image_show(const Image& image) {
  const auto owner = owner_of(image);
  Fields fields{
      {"id", image.id},
      {"name", image.name},
      {"version", image.version},
      {"os", image.os},
      {"description", unless_empty(image.description)},
      {"scope", scope_kind(image)},
      {"owner", owner},
      {"public", image.public_},
      {"size", human_bytes(image.size_bytes)},
      {"size_bytes", image.size_bytes},
      {"sha256", image.sha256},
      {"source_url", image.source_url},
      {"grants", image.grants.size()},
      {"created_at", image.created_at},
  };
  // The owner row is built in its place and taken out afterwards, which keeps the fields in one
  // initializer and in a fixed order.
  if (!owner) std::erase_if(fields, [](const Field& field) { return field.key == "owner"; });
  return fields;
}

}  // namespace corveladm::views
