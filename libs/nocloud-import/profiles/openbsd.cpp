#include "nocloud-import/profiles/openbsd.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::openbsd {
namespace releases {

CORVEL_RECORD(Asset, FIELD(name), FIELD(browser_download_url));
CORVEL_RECORD(Release, FIELD(tag_name), FIELD(assets).defaulted());

namespace {

constexpr std::string_view IMAGE_ASSET = "openbsd-min.qcow2";
constexpr size_t DIGEST_LENGTH = 64;

/// Two 32-bit numbers joined by ".", as written.
bool is_version(std::string_view text) {
  const auto parts = split(text, ".");
  return parts.size() == 2 && parse_u32(parts[0]) && parse_u32(parts[1]);
}

std::string_view before_underscore(std::string_view text) {
  return text.substr(0, text.find('_'));
}

template <class T>
Result<T> github_get(const http::Client& client, const std::string& url) {
  const auto text = TRY(fetch_text_announced(client, url, code_host_headers()));
  return TRY(record::from_json<T>(text).context("parse {}", url));
}

}  // namespace

Result<std::string> parse_version_input(std::string_view raw) {
  const auto trimmed = trim(raw);
  const auto version = before_underscore(strip_prefix(trimmed, "v").value_or(trimmed));
  if (!is_version(version)) {
    return fail("openbsd: expected a version like '7.8', 'v7.8', or 'latest', got {}", quote(raw));
  }
  return std::string(version);
}

std::optional<std::string> parse_version_from_tag(std::string_view tag) {
  const auto rest = strip_prefix(tag, "v");
  if (!rest) return std::nullopt;
  const auto version = before_underscore(*rest);
  if (!is_version(version)) return std::nullopt;
  return std::string(version);
}

std::optional<std::string> parse_first_hex64(std::string_view text) {
  for (const auto word : split_whitespace(text)) {
    const auto digest = ascii_lower(trim_end(trim(word), ','));
    if (digest.size() == DIGEST_LENGTH && all_bytes(digest, is_hex_digit)) return digest;
  }
  return std::nullopt;
}

/// The release that the token names: the latest, or the first of one page whose tag gives it.
Result<Release> fetch_release(const http::Client& client, std::string_view token) {
  const auto api =
      fmt::format("{}/repos/{}", site(Site::CodeHostApi), site(Site::OpenbsdRepository));
  const auto trimmed = trim(token);
  if (is_latest(trimmed)) return github_get<Release>(client, api + "/releases/latest");

  const auto wanted = TRY(parse_version_input(token));
  auto listed = TRY(github_get<std::vector<Release>>(client, api + "/releases?per_page=100"));
  const auto found = std::ranges::find_if(listed, [&](const Release& release) {
    return parse_version_from_tag(release.tag_name) == wanted;
  });
  if (found == listed.end()) return fail("openbsd: no release matching version {}", wanted);
  return std::move(*found);
}

}  // namespace releases

Result<std::vector<VersionEntry>> OpenBsd::list_versions(const http::Client&) const {
  return std::vector<VersionEntry>{{.token = "latest",
                                    .series = "latest",
                                    .version = "latest",
                                    .title = "OpenBSD (latest release)",
                                    .supported = true}};
}

Result<ResolvedImage> OpenBsd::resolve_release(std::string_view token,
                                               const http::Client& client) const {
  using releases::Asset;
  const auto release = TRY(releases::fetch_release(client, token));
  const auto named = [&](std::string_view name) {
    return std::ranges::find(release.assets, name, &Asset::name);
  };
  const auto image = named(releases::IMAGE_ASSET);
  if (image == release.assets.end()) {
    return fail("release {} has no `{}` asset", release.tag_name, releases::IMAGE_ASSET);
  }
  const auto sidecar = named(fmt::format("{}.sha256", releases::IMAGE_ASSET));
  if (sidecar == release.assets.end()) {
    return fail("release {} has no `{}.sha256` asset", release.tag_name, releases::IMAGE_ASSET);
  }
  http::Headers named_only;
  named_only.set("User-Agent", std::string(USER_AGENT));
  const auto text =
      TRY(fetch_text_announced(client, sidecar->browser_download_url, std::move(named_only)));
  const auto digest = releases::parse_first_hex64(text);
  if (!digest) return fail("no 64-char hex token in sidecar at {}", sidecar->browser_download_url);

  const auto series = releases::parse_version_from_tag(release.tag_name).value_or(release.tag_name);
  auto url = TRY(http::Url::parse(image->browser_download_url).context("openbsd image url"));
  auto homepage = TRY(http::Url::parse(site(Site::OpenbsdHome)).context("openbsd homepage url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "bsd",
      .series = series,
      .version = release.tag_name,
      .description = fmt::format("OpenBSD {} CloudInit NoCloud compatible image ({} build). Built "
                                 "to run on bhyve virtual machines.",
                                 series, site(Site::OpenbsdBuildSite)),
      .homepage = std::move(homepage),
      .sha256 = digest,
      .verifier = std::make_unique<Sha256Pinned>(*digest),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

}  // namespace corvel::nocloud::openbsd
