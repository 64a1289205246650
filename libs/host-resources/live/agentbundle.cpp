/*
 * Installs, removes and reports agent bundles on the live host. The file `etc/version` in an
 * agent's folder ties these together: `version` reads it, and `install` compares it with the
 * entry's stamp to decide whether there is work. Otherwise `install` finds or downloads the
 * tarball, lets its first entry choose the target folder, and extracts it while `BundleEntries`
 * judges the names.
 */
#include <sys/stat.h>

#include "corvel-archive/tar_gz.hpp"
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

constexpr corvel::Logger LOG{"host_resources::resources::agentbundle"};
constexpr std::string_view AGENTS = "/opt/corvel";
constexpr std::string_view METHODS = "/var/svc/method";

std::string without_leading_slash(const Path& path) {
  // Rewrites an absolute path in the relative form of archive names, so
  // "/opt/corvel/a/etc/version" becomes "opt/corvel/a/etc/version".
  return std::string(corvel::trim_start(path.native(), '/'));
}

Result<> remove_if_present(const Path& path, bool recursive) {
  struct stat info;
  // `lstat` sees a symbolic link itself, so a dangling one still counts as present and is removed.
  // A path that is not there is a success, which lets a removal be repeated.
  if (::lstat(path.c_str(), &info) != 0) return {};
  std::error_code error;
  if (recursive)
    std::filesystem::remove_all(path, error);
  else
    std::filesystem::remove(path, error);
  if (error)
    return corvel::Error::of(corvel::OsError{error.value()})
        .context(fmt::format("removing {}", path));
  return {};
}

}  // namespace

std::optional<std::string> installed_version(std::string_view name) {
  auto text = corvel::read_file(Path(AGENTS) / name / "etc/version").ok();
  // No readable, valid text means no version, which equals no stamp, so `install` goes ahead. The
  // trim keeps a trailing line feed from spoiling that comparison.
  if (!text || !corvel::is_valid_utf8(*text)) return std::nullopt;
  return std::string(corvel::trim(*text));
}

// Bundles on the live host, through GNU tar.

Result<> RealHost::install(std::string_view name, const AgentEntry& entry) const {
  // The name becomes part of paths below, so it is checked before any of them is built.
  TRY(check_component_name("agent", name));
  if (installed_version(name) == entry.stamp) {
    LOG.info("agent {} already at stamp {}; nothing to do", name, entry.stamp);
    return {};
  }

  // Declared outside the branch so that the work folder, and the tarball in it, lasts until the
  // extraction at the end.
  std::optional<corvel::WorkFolder> scratch;
  Path tarball;
  if (entry.url.scheme() == "file") {
    const auto local = file_url_path(entry.url);
    if (!local) return fail("bad local agent URL {}", entry.url.to_string());
    tarball = *local;
    LOG.info("installing local agent {} from {}", name, tarball);
  } else {
    scratch.emplace(TRY(corvel::WorkFolder::create(INSTALL_WORK_FOLDER)));
    tarball = scratch->path() / fmt::format("{}.tar.gz", name);
    LOG.debug("fetching {} ({} bytes)", entry.url.to_string(), entry.size_bytes);
    const auto digest = TRY(http::http_download(entry.url.to_string(), entry.size_bytes, tarball));
    // The digest was taken while the bytes were written, so the file is not read again. A mismatch
    // returns before anything is unpacked.
    TRY(corvel::channel::verify_sha256_hex(digest, entry.sha256)
            .context("downloaded agent tarball sha256 does NOT match channel manifest"));
  }
  if (!corvel::is_valid_utf8(tarball.native())) return fail("non-utf8 tarball path: {}", tarball);

  // The first entry fixes the layout, and so the folder; every entry is judged as it comes, so
  // that the bundle is inflated once.
  BundleEntries entries(name);
  const auto first =
      TRY(corvel::archive::first_entry_name(tarball).context("reading agent bundle {}", tarball));
  // The extraction offers this same entry to `admit` again, so `BundleEntries` must accept it
  // twice. An archive with no entry is judged as an empty name.
  TRY(entries.admit(corvel::from_utf8_lossy(first.value_or(""))));
  const auto layout = TRY(entries.layout());

  Path target = "/";
  if (layout == BundleLayout::SelfContained) {
    target = AGENTS;
    struct stat info;
    // Only a folder made here gets its mode set; one that exists keeps its own. The `chmod` makes
    // it 0755 whatever the umask.
    if (::stat(target.c_str(), &info) != 0) {
      TRY(corvel::make_directories(target).context("creating {}", target));
      if (::chmod(target.c_str(), 0755) != 0)
        return corvel::last_os_error().context(fmt::format("chmod {}", target));
    }
  }
  // Unpacked in this process, so that nothing writes on once the command is gone, and with the
  // stamp that marks the bundle installed written last: a run killed before it, or a bundle
  // refused halfway, leaves a bundle that the next run installs again.
  const auto tree = layout == BundleLayout::SelfContained ? Path(name) : Path(AGENTS) / name;
  // Must match the entry's name relative to `target`: for agent "a" that is "a/etc/version" under
  // /opt/corvel, or "opt/corvel/a/etc/version" under "/".
  const auto stamp = without_leading_slash(tree / "etc/version");
  LOG.debug("extracting {} at {}", name, target);
  const auto admit = [&](std::string_view entry) {
    return entries.admit(corvel::from_utf8_lossy(entry));
  };
  return corvel::archive::extract_tar_gz(
             tarball, target, {.last = {stamp}, .keep_existing_folders = true, .admit = admit})
      .context("extracting {} at {}", tarball, target);
}

Result<> RealHost::remove(std::string_view name) const {
  TRY(check_component_name("agent", name));
  // If this fails, the method file stays; running the removal again finishes the job, since parts
  // already gone count as removed.
  TRY(remove_if_present(Path(AGENTS) / name, true));
  TRY(remove_if_present(Path(METHODS) / name, false));
  return {};
}

Result<std::optional<std::string>> RealHost::version(std::string_view name) const {
  return installed_version(name);
}

}  // namespace host_resources::resources
