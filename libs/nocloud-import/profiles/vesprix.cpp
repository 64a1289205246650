#include "nocloud-import/profiles/vesprix.hpp"

#include <re2/re2.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::vesprix {
namespace releases {
namespace {

constexpr std::string_view BUILD_STORE_PATH = "/Morlek_Dev/public/Vesprix/";

}  // namespace

bool is_release_id(std::string_view text) {
  static const re2::RE2 release_id(R"(\d{8}T\d{6}Z(?:_[A-Za-z0-9]+)?)");
  return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), release_id);
}

Result<std::string> parse_release(std::string_view raw) {
  const auto trimmed = trim(raw);
  if (!is_release_id(trimmed)) {
    return fail("vesprix: expected `latest` or a release timestamp like `20260430T145637Z`, got {}",
                quote(raw));
  }
  return std::string(trimmed);
}

std::optional<std::string> parse_latest_pointer(std::string_view body) {
  const auto all = lines(body);
  if (all.empty()) return std::nullopt;
  const auto line = trim_end(trim(all.front()), '/');
  const auto release = strip_prefix(line, BUILD_STORE_PATH);
  if (line.empty() || !release || !is_release_id(*release)) return std::nullopt;
  return std::string(*release);
}

}  // namespace releases

Result<std::vector<VersionEntry>> Vesprix::list_versions(const http::Client&) const {
  return std::vector<VersionEntry>{{.token = "latest",
                                    .series = "vesprix",
                                    .version = "latest",
                                    .title = "Vesprix (latest release)",
                                    .supported = true}};
}

Result<ResolvedImage> Vesprix::resolve_release(std::string_view token,
                                               const http::Client& client) const {
  const auto base = site(Site::VesprixBuilds);
  std::string release;
  if (is_latest(trim(token))) {
    const auto pointer = base + "latest";
    const auto body = TRY(fetch_text_announced(client, pointer));
    auto named = releases::parse_latest_pointer(body);
    if (!named) return fail("could not parse `latest` pointer at {}: {}", pointer, quote(body));
    release = *std::move(named);
  } else {
    release = TRY(releases::parse_release(token));
  }
  const auto directory = fmt::format("{}{}/", base, release);
  const auto filename = fmt::format("vesprix-{}-USB.img.gz", release);
  const auto sums_url = directory + "sha256sums.txt";
  const auto sums = TRY(fetch_text_announced(client, sums_url));
  const auto digest = parse_sums_file(sums, filename);
  if (!digest) return fail("sha256sums at {} has no entry for {}", sums_url, filename);

  auto url = TRY(http::Url::parse(directory + filename).context("vesprix image url"));
  auto homepage =
      TRY(http::Url::parse(site(Site::VesprixHome) + "/").context("vesprix homepage url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "illumos",
      .series = "vesprix",
      .version = release,
      .description = fmt::format("Vesprix {} USB image (does NOT support cloud-init NoCloud; "
                                 "Vesprix uses kiplo-get for guest metadata). Built to run on "
                                 "bhyve virtual machines.",
                                 release),
      .homepage = std::move(homepage),
      .sha256 = digest,
      .verifier = std::make_unique<Sha256Pinned>(*digest),
      .ssh_key = false,
      .format = SourceFormat::RawGz,
  };
}

}  // namespace corvel::nocloud::vesprix
