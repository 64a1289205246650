/*
 * Plans the install or the removal of a zone image. Converging works from the channel entry, while
 * teardown takes its UUIDs from the "image_uuid" changes in earlier zone sets, so those zones must
 * be planned before the image and their sets passed in as `prior`. Both directions ask the store
 * first, and a dry run records the same kinds of change without touching it.
 */
#include "host-resources/resources/pelvo.hpp"

#include <algorithm>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "host-resources/resources/agentbundle.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using corvel::fail;

constexpr corvel::Logger LOG{"host_resources::resources::pelvo"};

std::string label(std::string_view name, const Uuid& uuid) {
  return fmt::format("{} ({})", name, uuid.to_string());
}

}  // namespace

// With zones given, a set counts only if its id is "zone:" plus one of them, so `web` matches
// "zone:web". The result is a set, so two zones that used the same image lead to one removal.
std::set<Uuid> image_uuids_from_prior(std::span<const ChangeSet> prior,
                                      const std::vector<std::string>& zones) {
  // Without zones of its own, only the set planned right before counts.
  auto candidates = prior;
  // The check for an empty `prior` is needed because last(1) on an empty span is undefined.
  if (zones.empty() && !prior.empty()) candidates = prior.last(1);
  std::set<Uuid> images;
  for (const auto& set : candidates) {
    if (set.resource_kind != "zone") continue;
    if (!zones.empty() &&
        std::ranges::none_of(zones, [&](const auto& zone) { return set.id == "zone:" + zone; }))
      continue;
    for (const auto& change : set.changes) {
      if (change.field != "image_uuid") continue;
      // A value that does not parse is logged and skipped, so one bad record does not stop the
      // removal of the other images.
      if (auto uuid = Uuid::parse(change.before))
        images.insert(*uuid);
      else
        LOG.warn("ignoring malformed zone image UUID value={} error={}", change.before,
                 uuid.error().joined());
    }
  }
  return images;
}

ImageResource ImageResource::destroy_for_zones(std::shared_ptr<const Pelvo> host, std::string name,
                                               std::vector<std::string> zones) {
  return ImageResource(std::move(name), std::nullopt, std::move(host), std::move(zones));
}

Result<std::vector<ChangeSet>> ImageResource::plan(bool teardown, bool apply,
                                                   std::span<const ChangeSet> prior) const {
  TRY(check_component_name("image", name));
  auto set = ChangeSet::for_resource("image", name, teardown);
  if (!teardown) {
    // The entry is empty in a resource made by destroy_for_zones, so converging one fails here
    // before `entry` is dereferenced.
    if (!entry) return fail("image `{}` has no channel entry to install", name);
    if (TRY(host->image_installed(entry->uuid))) {
      set.push(Change::noop("image", name));
    } else {
      set.push(Change::create("image", label(name, entry->uuid)));
      if (apply) TRY(host->image_install(name, *entry));
    }
    return std::vector{std::move(set)};
  }

  for (const auto& uuid : image_uuids_from_prior(prior, zones)) {
    if (!TRY(host->image_installed(uuid))) continue;
    set.push(Change::remove("image", label(name, uuid)));
    if (apply) TRY(host->image_uninstall(uuid));
  }
  // Reached with an empty set when no image was recorded or none is still installed.
  if (!set.has_changes()) set.push(Change::noop("absent", name));
  return std::vector{std::move(set)};
}

}  // namespace host_resources::resources
