/*
 * Lists, installs and deletes images by running pelvo. An install first checks the name and
 * returns early if the UUID is already listed. It then settles on two local paths, a manifest and
 * a content file, which come either straight from file URLs or from downloads into a work folder.
 * Both sources meet in one pelvo install command.
 */
#include "corvel-base/file.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/work_folder.hpp"
#include "corvel-channel/verify.hpp"
#include "host-resources/http.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/resources/download.hpp"

namespace host_resources::resources {
namespace {

using corvel::fail;
using corvel::Path;

constexpr corvel::Logger LOG{"host_resources::resources::pelvo"};

}  // namespace

// Images through pelvo.

Result<bool> RealHost::image_installed(const Uuid& uuid) const {
  const auto listing = TRY(run.exec("pelvo", {"list", "-H", "-o", "uuid"}));
  // Without this check a failed listing would read as "not installed" and image_install would go
  // on to install.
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
  // The name becomes part of the file names in the work folder, so it is checked before any path
  // is built.
  TRY(check_component_name("image", name));
  if (TRY(image_installed(entry.uuid))) {
    LOG.info("image {} already installed (uuid {}); nothing to do", name, entry.uuid.to_string());
    return {};
  }

  // Declared outside the branch so that the work folder object still exists when pelvo reads the
  // two files at the end.
  std::optional<corvel::WorkFolder> scratch;
  Path manifest, content;
  // The manifest's scheme alone picks the branch. A file manifest therefore needs a content URL
  // that also converts to a local path, or the install fails.
  if (entry.manifest_url.scheme() == "file") {
    const auto local_manifest = file_url_path(entry.manifest_url);
    if (!local_manifest) return fail("bad local image URL {}", entry.manifest_url.to_string());
    const auto local_content = file_url_path(entry.content_url);
    if (!local_content) return fail("bad local image URL {}", entry.content_url.to_string());
    manifest = *local_manifest;
    content = *local_content;
    LOG.info("installing local image {} from {}", name, manifest);
  } else {
    scratch.emplace(TRY(corvel::WorkFolder::create(INSTALL_WORK_FOLDER, "/var/tmp")));
    manifest = scratch->path() / fmt::format("{}.json", name);
    content = scratch->path() / fmt::format("{}.zfs.gz", name);

    LOG.debug("fetching manifest from {}", entry.manifest_url.to_string());
    const auto body = TRY(http::http_get(entry.manifest_url.to_string()));
    TRY(corvel::write_atomic(manifest, body).context("writing {}", manifest));

    LOG.debug("fetching content from {} ({} bytes)", entry.content_url.to_string(),
              entry.size_bytes);
    const auto digest =
        TRY(http::http_download(entry.content_url.to_string(), entry.size_bytes, content));
    // The digest comes from the download itself and must match the entry before pelvo is given the
    // file; a mismatch ends the install here.
    TRY(corvel::channel::verify_sha256_hex(digest, entry.sha256)
            .context("downloaded image content sha256 does NOT match channel manifest"));
  }
  // Both paths are passed on as command arguments taken from their native strings, so one that is
  // not UTF-8 is refused before pelvo runs.
  if (!corvel::is_valid_utf8(manifest.native()))
    return fail("non-utf8 image manifest path: {}", manifest);
  if (!corvel::is_valid_utf8(content.native()))
    return fail("non-utf8 image content path: {}", content);

  TRY(run.run_cmd("pelvo", {"install", "-m", manifest.native(), "-f", content.native()}));
  LOG.info("image {} installed (uuid {})", name, entry.uuid.to_string());
  return {};
}

}  // namespace host_resources::resources
