#include "nocloud-import/profiles/freebsd.hpp"

#include <algorithm>

#include <re2/re2.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::freebsd {
namespace releases {
namespace {

using Pair = std::pair<uint32_t, uint32_t>;

/// Calls `visit` with each entry of the listing, or nothing where one does not read; stops when
/// `visit` says so.
template <class Visit>
void for_each_entry(std::string_view html, Visit visit) {
  static const re2::RE2 entry(R"(\b(\d+)\.(\d+)-RELEASE/)");
  re2::StringPiece input(html.data(), html.size());
  std::string major, minor;
  while (re2::RE2::FindAndConsume(&input, entry, &major, &minor)) {
    const auto a = parse_u32(major), b = parse_u32(minor);
    if (!visit(a && b ? std::optional<Pair>(Pair{*a, *b}) : std::nullopt)) return;
  }
}

std::string text_of(Pair pair) {
  return fmt::format("{}.{}", pair.first, pair.second);
}

}  // namespace

Result<std::string> parse_version(std::string_view token) {
  const auto trimmed = trim(token);
  const auto version = strip_suffix(trimmed, "-RELEASE").value_or(trimmed);
  const auto parts = split(version, ".");
  if (parts.size() != 2 || !parse_u32(parts[0]) || !parse_u32(parts[1])) {
    return fail("freebsd: expected version like '15.0' or '15.0-RELEASE', got {}", quote(token));
  }
  return std::string(version);
}

std::vector<std::string> parse_all_from_html(std::string_view html) {
  std::vector<Pair> pairs;
  for_each_entry(html, [&](std::optional<Pair> pair) {
    if (pair) pairs.push_back(*pair);
    return true;
  });
  std::ranges::sort(pairs, std::greater{});
  pairs.erase(std::ranges::unique(pairs).begin(), pairs.end());
  std::vector<std::string> versions;
  for (const auto pair : pairs) versions.push_back(text_of(pair));
  return versions;
}

std::optional<std::string> parse_latest_from_html(std::string_view html) {
  std::optional<Pair> best;
  bool unreadable = false;
  for_each_entry(html, [&](std::optional<Pair> pair) {
    if (!pair) return !(unreadable = true);
    if (!best || *pair > *best) best = pair;
    return true;
  });
  if (unreadable || !best) return std::nullopt;
  return text_of(*best);
}

}  // namespace releases

namespace {

std::string listing_url() {
  return site(Site::FreebsdDownload) + "/releases/VM-IMAGES/";
}

Result<std::string> fetch_listing(const http::Client& client) {
  progress("Fetching FreeBSD VM-IMAGES directory listing ...\n");
  return fetch_text(client, listing_url());
}

std::string series_of(std::string_view version) {
  return std::string(version.substr(0, version.find('.')));
}

}  // namespace

Result<std::vector<VersionEntry>> FreeBsd::list_versions(const http::Client& client) const {
  std::vector<VersionEntry> rows;
  for (const auto& version : releases::parse_all_from_html(TRY(fetch_listing(client)))) {
    rows.push_back({.token = version,
                    .series = series_of(version),
                    .version = version,
                    .title = fmt::format("FreeBSD {}-RELEASE", version),
                    .supported = true});
  }
  return rows;
}

Result<ResolvedImage> FreeBsd::resolve_release(std::string_view token,
                                               const http::Client& client) const {
  std::string version;
  if (trim(token) == "latest") {
    auto latest = releases::parse_latest_from_html(TRY(fetch_listing(client)));
    if (!latest) return fail("no `X.Y-RELEASE/` entries found in {}", listing_url());
    version = *std::move(latest);
  } else {
    version = TRY(releases::parse_version(token));
  }
  auto filename = fmt::format("FreeBSD-{}-RELEASE-amd64-BASIC-CLOUDINIT-zfs.raw.xz", version);
  const auto directory = fmt::format("{}/releases/VM-IMAGES/{}-RELEASE/amd64/Latest/",
                                     site(Site::FreebsdDownload), version);
  auto url = TRY(http::Url::parse(directory + filename).context("freebsd image url"));
  auto sums =
      TRY(http::Url::parse(directory + "CHECKSUM.SHA256").context("freebsd CHECKSUM.SHA256 url"));
  auto homepage =
      TRY(http::Url::parse(site(Site::FreebsdHome) + "/").context("freebsd homepage url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "bsd",
      .series = series_of(version),
      .version = version,
      .description = fmt::format("FreeBSD {}-RELEASE CloudInit NoCloud compatible image. Built to "
                                 "run on bhyve virtual machines.",
                                 version),
      .homepage = std::move(homepage),
      .sha256 = std::nullopt,
      .verifier = std::make_unique<Sha256BsdSumsTls>(std::move(sums), std::move(filename)),
      .ssh_key = true,
      .format = SourceFormat::RawXz,
  };
}

}  // namespace corvel::nocloud::freebsd
