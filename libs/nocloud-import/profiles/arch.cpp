#include "nocloud-import/profiles/arch.hpp"

#include <algorithm>

#include <re2/re2.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::arch {
namespace releases {

std::vector<std::string> parse_builds_from_html(std::string_view html) {
  static const re2::RE2 link(R"(href="v(\d+\.\d+)/")");
  std::vector<std::string> builds;
  re2::StringPiece input(html.data(), html.size());
  std::string build;
  while (re2::RE2::FindAndConsume(&input, link, &build)) builds.push_back(build);
  std::ranges::sort(builds);
  builds.erase(std::ranges::unique(builds).begin(), builds.end());
  return builds;
}

Result<std::string> parse_build(std::string_view token) {
  const auto trimmed = trim(token);
  const auto build = strip_prefix(trimmed, "v").value_or(trimmed);
  const auto parts = split(build, ".");
  if (parts.size() != 2 || !is_digits(parts[0]) || !is_digits(parts[1])) {
    return fail("arch: expected a build like '20260501.523211' or 'latest', got {}", quote(token));
  }
  return std::string(build);
}

}  // namespace releases

namespace {

std::string mirror_base() {
  return site(Site::ArchMirror) + "/images/";
}

Result<std::vector<std::string>> fetch_builds(const http::Client& client) {
  progress("Fetching Arch Linux image directory listing ...\n");
  return releases::parse_builds_from_html(TRY(fetch_text(client, mirror_base())));
}

}  // namespace

Result<std::vector<VersionEntry>> Arch::list_versions(const http::Client&) const {
  return std::vector<VersionEntry>{{.token = "latest",
                                    .series = "rolling",
                                    .version = "latest",
                                    .title = "Arch Linux (rolling)",
                                    .supported = true}};
}

Result<ResolvedImage> Arch::resolve_release(std::string_view token,
                                            const http::Client& client) const {
  const auto trimmed = trim(token);
  std::string build;
  if (is_latest(trimmed)) {
    const auto builds = TRY(fetch_builds(client));
    if (builds.empty()) return fail("no Arch Linux builds found at {}", mirror_base());
    build = builds.back();
  } else {
    build = TRY(releases::parse_build(trimmed));
  }
  const auto filename = fmt::format("Arch-Linux-x86_64-cloudimg-{}.qcow2", build);
  const auto image = fmt::format("{}v{}/{}", mirror_base(), build, filename);
  const auto sidecar = image + ".SHA256";
  const auto sums = TRY(fetch_text_announced(client, sidecar));
  const auto digest = parse_sums_file(sums, filename);
  if (!digest) return fail("sidecar at {} has no entry for {}", sidecar, filename);

  auto url = TRY(http::Url::parse(image).context("arch image url"));
  auto homepage = TRY(http::Url::parse(site(Site::ArchHome) + "/").context("arch homepage url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "linux",
      .series = "rolling",
      .version = build,
      .description = fmt::format("Arch Linux {} CloudInit NoCloud compatible image. Built to run "
                                 "on bhyve virtual machines.",
                                 build),
      .homepage = std::move(homepage),
      .sha256 = digest,
      .verifier = std::make_unique<Sha256Pinned>(*digest),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

}  // namespace corvel::nocloud::arch
