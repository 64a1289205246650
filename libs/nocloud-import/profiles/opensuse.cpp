#include "nocloud-import/profiles/opensuse.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::opensuse {
namespace releases {

CORVEL_RECORD(DirEntry, FIELD(name));

namespace {

std::string leap_base() {
  return site(Site::OpensuseDownload) + "/distribution/leap/";
}

/// Two parts split at ".", each a 32-bit number.
bool is_leap_version(std::string_view text) {
  const auto parts = split(text, ".");
  return parts.size() == 2 && parse_u32(parts[0]) && parse_u32(parts[1]);
}

Result<std::vector<DirEntry>> fetch_dir_json(const http::Client& client, const std::string& url) {
  const auto text = TRY(fetch_text(client, url));
  return TRY(record::from_json<std::vector<DirEntry>>(text).context("parse {}", url));
}

Result<std::vector<std::string>> fetch_leap_versions(const http::Client& client) {
  const auto url = leap_base() + "?json=1";
  progress("Fetching openSUSE Leap version index ...\n");
  std::vector<std::string> versions;
  for (const auto& entry : TRY(fetch_dir_json(client, url))) {
    const auto directory = strip_suffix(entry.name, "/");
    if (directory && is_leap_version(*directory)) versions.emplace_back(*directory);
  }
  if (versions.empty()) return fail("no `<X>.<Y>/` Leap directories at {}", url);
  return versions;
}

void sort_newest_first(std::vector<std::string>& versions) {
  std::ranges::stable_sort(versions, [](const std::string& a, const std::string& b) {
    return version_key(a) > version_key(b);
  });
}

struct LeapRelease {
  std::string version;
  std::string build;
  std::string url;
  std::string sha256;
};

Result<LeapRelease> find_in_version(const http::Client& client, const std::string& version) {
  const auto appliances = fmt::format("{}{}/appliances/", leap_base(), version);
  const auto entries = TRY(fetch_dir_json(client, appliances + "?json=1"));
  const auto file = pick_cloud_build(entries, version);
  if (!file) return fail("no `Cloud-Build…x86_64.qcow2` entry under {}", appliances);
  const auto image = appliances + *file;
  const auto checksum_url = image + ".sha256";
  const auto sums = TRY(fetch_text_announced(client, checksum_url));
  auto digest = parse_sums_file(sums, *file);
  if (!digest) return fail("sha256 at {} has no entry for {}", checksum_url, *file);
  return LeapRelease{version, build_id(*file, version).value_or(*file), image, *digest};
}

Result<LeapRelease> resolve(const http::Client& client, std::string_view token) {
  const auto trimmed = trim(token);
  std::vector<std::string> candidates;
  if (is_latest(trimmed)) {
    candidates = TRY(fetch_leap_versions(client));
    sort_newest_first(candidates);
  } else {
    candidates.push_back(TRY(parse_leap_version(trimmed)));
  }
  std::optional<Error> last_failure;
  for (const auto& version : candidates) {
    auto found = find_in_version(client, version);
    if (found) return found;
    last_failure = found.error();
  }
  if (last_failure) return *last_failure;
  return fail("no Leap versions returned by {}", leap_base());
}

}  // namespace

Result<std::string> parse_leap_version(std::string_view text) {
  const auto trimmed = trim(text);
  const auto version = strip_prefix(trimmed, "Leap-").value_or(trimmed);
  if (!is_leap_version(version)) {
    return fail("opensuse: expected a Leap version like '15.6' or '16.0', got {}", quote(text));
  }
  return std::string(version);
}

std::pair<uint32_t, uint32_t> version_key(std::string_view version) {
  const auto halves = split_once(version, ".");
  if (!halves) return {key_u32(version), 0};
  const auto minor = split_once(halves->second, ".");
  return {key_u32(halves->first), key_u32(minor ? minor->first : halves->second)};
}

std::optional<std::string> pick_cloud_build(const std::vector<DirEntry>& entries,
                                            std::string_view version) {
  const auto long_prefix = fmt::format("openSUSE-Leap-{}-Minimal-VM.x86_64-", version);
  const auto short_prefix = fmt::format("Leap-{}-Minimal-VM.x86_64-", version);
  std::optional<std::string_view> best;
  for (const auto& entry : entries) {
    const auto name = trim_end(entry.name, '/');
    if (!name.ends_with(".qcow2") || name.find("-Cloud-Build") == std::string_view::npos) continue;
    if (!name.starts_with(long_prefix) && !name.starts_with(short_prefix)) continue;
    if (!best || name > *best) best = name;
  }
  if (!best) return std::nullopt;
  return std::string(*best);
}

std::optional<std::string> build_id(std::string_view filename, std::string_view version) {
  auto rest = strip_prefix(filename, fmt::format("openSUSE-Leap-{}-Minimal-VM.x86_64-", version));
  if (!rest) rest = strip_prefix(filename, fmt::format("Leap-{}-Minimal-VM.x86_64-", version));
  if (!rest) return std::nullopt;
  const auto body = strip_suffix(*rest, ".qcow2");
  if (!body) return std::nullopt;
  const auto cloud = body->find("Cloud-");
  if (cloud == std::string_view::npos) return std::nullopt;
  const auto head = trim_end(body->substr(0, cloud), '-');
  return fmt::format("{}-{}", head.empty() ? version : head, body->substr(cloud + 6));
}

}  // namespace releases

Result<std::vector<VersionEntry>> OpenSuse::list_versions(const http::Client& client) const {
  auto versions = TRY(releases::fetch_leap_versions(client));
  releases::sort_newest_first(versions);
  std::vector<VersionEntry> rows;
  for (const auto& version : versions) {
    rows.push_back({.token = version,
                    .series = fmt::format("leap{}", version),
                    .version = version,
                    .title = fmt::format("openSUSE Leap {}", version),
                    .supported = true});
  }
  return rows;
}

Result<ResolvedImage> OpenSuse::resolve_release(std::string_view token,
                                                const http::Client& client) const {
  auto release = TRY(releases::resolve(client, token));
  return PinnedQcow2{
      .url = TRY(http::Url::parse(release.url).context("opensuse image url")),
      .name = fmt::format("leap{}", release.version),
      .version = std::move(release.build),
      .description = fmt::format("openSUSE Leap {} CloudInit NoCloud compatible image. Built to "
                                 "run on bhyve virtual machines.",
                                 release.version),
      .sha256 = std::move(release.sha256),
      .homepage = site(Site::OpensuseHome) + "/",
  }
      .into_resolved("opensuse");
}

}  // namespace corvel::nocloud::opensuse
