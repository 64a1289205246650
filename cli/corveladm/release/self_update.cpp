/*
 * Decides whether the running build is to be replaced and by which tarball, then leaves the
 * unpacking, the guard and the swap to extract_and_swap. Each run first clears leftovers, then
 * takes the local road when an image folder is given and the channel road otherwise. Both roads
 * print the installed and the candidate stamp and stop when they are equal. Under check they fail
 * when the stamps differ, before any tarball is downloaded or unpacked.
 */
#include "corveladm/release/self_update.hpp"

#include "corvel-base/log.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/work_folder.hpp"
#include "corvel-channel/verify.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/release/this_build.hpp"
#include "host-resources/http.hpp"

namespace corveladm::release {
namespace {

constexpr Logger LOG{"corveladm::self_update"};
constexpr std::string_view PREFIX = "corveladm-";
constexpr std::string_view SUFFIX = ".tar.gz";

/// Each wait, and each document in all, unless `--timeout` is shorter. The tarball has no total
/// time: its size and a low speed bound it.
constexpr Duration OWN_LIMIT = 30s;

http::Client download_client() {
  return tls::build_bounded_client(client::fetch_limits(OWN_LIMIT));
}

/// The tarball goes to its file as it arrives, and is hashed on the way; no more than the
/// manifest's size is written, and a digest that does not match leaves nothing to unpack.
Result<> download_verified(const std::string& url, uint64_t size, const std::string& sha256,
                           const Path& to) {
  // Run as one step so that a broken download and a wrong digest both reach the removal below.
  auto verified = [&]() -> Result<> {
    const auto digest = TRY(host_resources::http::http_download(download_client(), url, size, to));
    return channel::verify_sha256_hex(digest, sha256)
        .context("downloaded tarball sha256 does NOT match channel manifest");
  }();
  // A failed removal is ignored, so that the caller sees the error that led to it.
  if (!verified) remove_file(to).ignore();
  return verified;
}

Result<Path> install_dir(const std::optional<Path>& given) {
  if (given) return *given;
  return current_install_dir();
}

/// What a killed run left in the install folder goes at the next run, whatever it then does.
void clear_install_leftovers(const std::optional<Path>& given) {
  // Clearing never stops a run: an unknown install folder is passed over here, and the roads ask
  // for it again when they need it. A failed removal is only logged.
  const auto dir = install_dir(given);
  if (!dir) return;
  if (auto cleared = clear_leftovers(*dir); !cleared) {
    LOG.warn("could not clear what an earlier run left: {}", cleared.error().joined());
  }
}

Result<Outcome> local_road(const SelfUpdateOpts& opts) {
  // Two layers: a folder that cannot be read is an error passed on by TRY, while one without a
  // matching name gives an empty optional, refused on the next line.
  const auto found = TRY(find_local_tarball(*opts.image_dir));
  if (!found) return fail("no corveladm-<stamp>.tar.gz in --image-dir {}", *opts.image_dir);
  const auto& [stamp, tarball] = *found;

  println("installed: {}", build_stamp());
  println("candidate: {} ({})", stamp, tarball);
  // Equality, not order: with stamp b installed and a as the greatest in the folder, a is still
  // swapped in.
  if (stamp == build_stamp()) {
    println("already up to date");
    return Outcome::UpToDate;
  }
  if (opts.check)
    return fail("corveladm is outdated (installed {}, candidate {})", build_stamp(), stamp);
  const auto dir = TRY(install_dir(opts.install_dir));
  return extract_and_swap(tarball, dir, opts.guard);
}

// Takes the options by value because the channel fields are moved out on the next line; after that
// only the keys, the check flag, the install folder and the guard may be read.
Result<Outcome> channel_road(SelfUpdateOpts opts) {
  const auto url = TRY(resolve_channel_url(std::move(opts.channel_url), std::move(opts.channel),
                                           std::nullopt, std::move(opts.revision)));
  LOG.info("self-update channel_url={} target={}", url, CURRENT_TARGET);

  const auto client = download_client();
  const auto manifest_bytes =
      TRY(http::fetch_document(client, url, host_resources::http::LARGEST_DOCUMENT)
              .context(manifest_context(url)));
  const auto signature =
      TRY(http::fetch_document(client, url + ".minisig", host_resources::http::LARGEST_SIGNATURE));
  // The signature covers the raw bytes, so they are verified exactly as fetched and the same bytes
  // are then parsed.
  TRY(verify_channel_signature(manifest_bytes, signature, opts.trusted_keys));
  const auto manifest = TRY(channel::parse_channel(manifest_bytes));

  const auto entry = manifest.corveladm.find(std::string(CURRENT_TARGET));
  if (entry == manifest.corveladm.end()) {
    return fail("channel has no corveladm entry for target {}", CURRENT_TARGET);
  }
  const auto& cli = entry->second;
  println("installed: {}", build_stamp());
  println("candidate: {} ({} bytes)", cli.stamp, cli.size_bytes);
  if (cli.stamp == build_stamp()) {
    println("already up to date");
    return Outcome::UpToDate;
  }
  if (opts.check) {
    return fail("corveladm is outdated (installed {}, candidate {})", build_stamp(), cli.stamp);
  }
  // Resolved before the download, so that an unknown install folder fails without fetching the
  // tarball.
  const auto dir = TRY(install_dir(opts.install_dir));

  // Has to stay in scope until extract_and_swap returns, since the tarball is read from inside it;
  // the unpacking gets a work folder of its own.
  const auto download = TRY(WorkFolder::create(UPDATE_WORK_FOLDER));
  const Path tarball = download.path() / "corveladm.tar.gz";
  TRY(download_verified(cli.url.to_string(), cli.size_bytes, cli.sha256, tarball));
  return extract_and_swap(tarball, dir, opts.guard);
}

}  // namespace

Result<Outcome> self_update(SelfUpdateOpts opts) {
  clear_install_leftovers(opts.install_dir);
  if (opts.image_dir) return local_road(opts);
  return channel_road(std::move(opts));
}

Result<std::optional<std::pair<std::string, Path>>> find_local_tarball(const Path& dir) {
  std::error_code failed;
  std::filesystem::directory_iterator it(dir, failed);
  if (failed)
    return Error::of(OsError{failed.value()}).context(fmt::format("reading --image-dir {}", dir));

  std::optional<std::pair<std::string, Path>> best;
  // On an error increment turns the iterator into the end iterator, so the loop stops as if
  // finished; the check after it tells the two apart.
  for (; it != std::filesystem::directory_iterator(); it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (!check_utf8(name) || name.size() < PREFIX.size() + SUFFIX.size() ||
        !name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) {
      continue;
    }
    // The length test above keeps this subtraction from wrapping. For corveladm-abc.tar.gz it is
    // 20 - 10 - 7 = 3, which leaves abc.
    std::string stamp = name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    // Compared as text, so 9 beats 10; stamps order by age only if they are of a form that sorts
    // that way.
    if (!best || stamp > best->first) best.emplace(std::move(stamp), it->path());
  }
  if (failed) return Error::of(OsError{failed.value()});
  return best;
}

}  // namespace corveladm::release
