#include "host-resources/resources/pelvo.hpp"

#include <algorithm>

#include "corvel-base/file.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-channel/verify.hpp"
#include "host-resources/http.hpp"
#include "host-resources/resources/agentbundle.hpp"
#include "host-resources/resources/download.hpp"
#include "host-resources/resources/real_host.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using corvel::fail;
using corvel::Path;

constexpr corvel::Logger LOG{"host_resources::resources::pelvo"};

std::string label(std::string_view name, const Uuid& uuid) {
  return fmt::format("{} ({})", name, uuid.to_string());
}

}  // namespace

std::set<Uuid> image_uuids_from_prior(std::span<const ChangeSet> prior,
                                      const std::vector<std::string>& zones) {
  // Without zones of its own, only the set planned right before counts.
  auto candidates = prior;
  if (zones.empty() && !prior.empty()) candidates = prior.last(1);
  std::set<Uuid> images;
  for (const auto& set : candidates) {
    if (set.resource_kind != "zone") continue;
    if (!zones.empty() &&
        std::ranges::none_of(zones, [&](const auto& zone) { return set.id == "zone:" + zone; }))
      continue;
    for (const auto& change : set.changes) {
      if (change.field != "image_uuid") continue;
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
  if (!set.has_changes()) set.push(Change::noop("absent", name));
  return std::vector{std::move(set)};
}

// Images through pelvo.

Result<bool> RealHost::image_installed(const Uuid& uuid) const {
  const auto listing = TRY(run.exec("pelvo", {"list", "-H", "-o", "uuid"}));
  if (!listing.status.success()) return fail("pelvo list exited {}", listing.status.to_string());
  const auto wanted = uuid.to_string();
  for (auto line : corvel::split(corvel::from_utf8_lossy(listing.out), "\n"))
    if (corvel::trim(line) == wanted) return true;
  return false;
}

Result<> RealHost::image_uninstall(const Uuid& uuid) const {
  return run.run_cmd("pelvo", {"delete", uuid.to_string()});
}

Result<> RealHost::image_install(std::string_view name, const ImageEntry& entry) const {
  TRY(check_component_name("image", name));
  if (TRY(image_installed(entry.uuid))) {
    LOG.info("image {} already installed (uuid {}); nothing to do", name, entry.uuid.to_string());
    return {};
  }

  std::optional<ScratchDir> scratch;
  Path manifest, content;
  if (entry.manifest_url.scheme() == "file") {
    const auto local_manifest = file_url_path(entry.manifest_url);
    if (!local_manifest) return fail("bad local image URL {}", entry.manifest_url.to_string());
    const auto local_content = file_url_path(entry.content_url);
    if (!local_content) return fail("bad local image URL {}", entry.content_url.to_string());
    manifest = *local_manifest;
    content = *local_content;
    LOG.info("installing local image {} from {}", name, manifest);
  } else {
    scratch.emplace(TRY(ScratchDir::in("/var/tmp")));
    manifest = scratch->path() / fmt::format("{}.json", name);
    content = scratch->path() / fmt::format("{}.zfs.gz", name);

    LOG.debug("fetching manifest from {}", entry.manifest_url.to_string());
    const auto body = TRY(http::http_get(entry.manifest_url.to_string()));
    TRY(corvel::write_atomic(manifest, body).context("writing {}", manifest));

    LOG.debug("fetching content from {} ({} bytes)", entry.content_url.to_string(),
              entry.size_bytes);
    const auto digest =
        TRY(http::http_download(entry.content_url.to_string(), entry.size_bytes, content));
    TRY(corvel::channel::verify_sha256_hex(digest, entry.sha256)
            .context("downloaded image content sha256 does NOT match channel manifest"));
  }
  if (!corvel::is_valid_utf8(manifest.native()))
    return fail("non-utf8 image manifest path: {}", manifest);
  if (!corvel::is_valid_utf8(content.native()))
    return fail("non-utf8 image content path: {}", content);

  TRY(run.run_cmd("pelvo", {"install", "-m", manifest.native(), "-f", content.native()}));
  LOG.info("image {} installed (uuid {})", name, entry.uuid.to_string());
  return {};
}

}  // namespace host_resources::resources
