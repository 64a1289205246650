#include "nocloud-import/profiles/talos.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-http/status.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::talos {
namespace releases {

CORVEL_RECORD(GitHubRelease, FIELD(tag_name));

Result<std::string> parse_version(std::string_view raw) {
  const auto trimmed = trim(raw);
  const auto version = strip_prefix(trimmed, "v").value_or(trimmed);
  const auto parts = split(version, ".");
  if (parts.size() != 3 ||
      !std::ranges::all_of(parts, [](auto part) { return parse_u32(part).has_value(); })) {
    return fail("talos: expected version like '1.12.7' or 'v1.12.7', got {}", quote(raw));
  }
  return std::string(version);
}

}  // namespace releases

namespace {

constexpr std::string_view IMAGE_FILE = "nocloud-amd64.raw.xz";
/// A public schematic of the image factory: the plain NoCloud image, with no extension.
constexpr std::string_view SCHEMATIC =
    "376567988ad370138ad8b2698212367b8edcb69b5fd68c80be1f2ec7d603b4ba";
constexpr std::string_view TRUST_NOTE =
    "Talos public factory does not publish per-image hashes (enterprise feature). Pass "
    "--expected-sha256 to pin a hash.";
constexpr int PAYMENT_REQUIRED = 402;

Result<std::string> latest_version(const http::Client& client) {
  const auto url = site(Site::CodeHostApi) + "/repos/siderolabs/talos/releases/latest";
  progress("Fetching Talos latest release from GitHub ...\n");
  auto reply = TRY(get_ok(client, url, code_host_headers()));
  const auto body = TRY(reply.bytes(LARGEST_DOCUMENT).context("parse {}", url));
  const auto release =
      TRY(record::from_json<releases::GitHubRelease>(body).context("parse {}", url));
  return std::string(strip_prefix(release.tag_name, "v").value_or(release.tag_name));
}

}  // namespace

Result<std::unique_ptr<Verifier>> pick_verifier(const http::Client& client,
                                                const http::Url& sidecar,
                                                std::string_view filename) {
  const auto url = sidecar.to_string();
  const auto reply = TRY(client.get(url).context("probing talos sha256 sidecar at {}", url));
  const int status = reply.status();
  if (http::is_success(status)) {
    return std::make_unique<Sha256SumsTls>(sidecar, std::string(filename));
  }
  if (status == PAYMENT_REQUIRED) return std::make_unique<TlsTrustOnly>(std::string(TRUST_NOTE));
  return fail(
      "talos sha256 sidecar at {} returned unexpected status {}; refusing to downgrade "
      "verification",
      url, http::status_text(status));
}

Result<std::vector<VersionEntry>> Talos::list_versions(const http::Client&) const {
  return std::vector<VersionEntry>{{.token = "latest",
                                    .series = "latest",
                                    .version = "latest",
                                    .title = "Talos Linux (latest release)",
                                    .supported = true}};
}

Result<ResolvedImage> Talos::resolve_release(std::string_view token,
                                             const http::Client& client) const {
  const auto version =
      trim(token) == "latest" ? TRY(latest_version(client)) : TRY(releases::parse_version(token));
  const auto dot = version.rfind('.');
  const auto series = dot == std::string::npos ? version : version.substr(0, dot);
  auto url = TRY(http::Url::parse(fmt::format("{}/image/{}/v{}/{}", site(Site::TalosFactory),
                                              SCHEMATIC, version, IMAGE_FILE))
                     .context("talos factory image url"));
  const auto sidecar = TRY(
      http::Url::parse(url.to_string() + ".sha256").context("talos factory sha256 sidecar url"));
  auto verifier = TRY(pick_verifier(client, sidecar, IMAGE_FILE));
  auto homepage = TRY(http::Url::parse(site(Site::TalosHome) + "/").context("talos homepage url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "linux",
      .series = series,
      .version = version,
      .description = fmt::format("Talos Linux v{} CloudInit NoCloud compatible image. Built to run "
                                 "on bhyve virtual machines.",
                                 version),
      .homepage = std::move(homepage),
      .sha256 = std::nullopt,
      .verifier = std::move(verifier),
      .ssh_key = false,
      .format = SourceFormat::RawXz,
  };
}

}  // namespace corvel::nocloud::talos
