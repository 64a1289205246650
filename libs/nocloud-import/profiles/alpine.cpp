#include "nocloud-import/profiles/alpine.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"

namespace corvel::nocloud::alpine {
namespace releases {

CORVEL_RECORD(Release, FIELD(version));
CORVEL_RECORD(Branch, FIELD(rel_branch), FIELD(releases).defaulted());
CORVEL_RECORD(ReleasesJson, FIELD(latest_stable), FIELD(release_branches));

namespace {

std::string_view series_of(std::string_view branch) {
  return strip_prefix(branch, "v").value_or(branch);
}

Result<Chosen> first_release(const Branch& branch) {
  if (branch.releases.empty()) return fail("no releases in branch {}", branch.rel_branch);
  return Chosen{branch.rel_branch, branch.releases.front().version};
}

}  // namespace

std::vector<VersionEntry> catalog(const ReleasesJson& document) {
  std::vector<VersionEntry> rows;
  for (const auto& branch : document.release_branches) {
    if (branch.releases.empty()) continue;
    const std::string series(series_of(branch.rel_branch));
    rows.push_back({.token = series,
                    .series = series,
                    .version = branch.releases.front().version,
                    .title = fmt::format("Alpine Linux v{}", series),
                    .supported = true});
  }
  return rows;
}

Result<Chosen> resolve(const ReleasesJson& document, std::string_view token) {
  const auto wanted = trim(token);
  const auto& branches = document.release_branches;
  if (wanted == "latest") {
    const auto stable = std::ranges::find(branches, document.latest_stable, &Branch::rel_branch);
    if (stable == branches.end()) {
      return fail("latest_stable {} not found in release_branches", quote(document.latest_stable));
    }
    return first_release(*stable);
  }
  const auto name = wanted.starts_with('v') ? std::string(wanted) : fmt::format("v{}", wanted);
  const auto branch = std::ranges::find(branches, name, &Branch::rel_branch);
  if (branch != branches.end()) return first_release(*branch);

  if (std::ranges::count(wanted, '.') != 2) {
    return fail(
        "alpine: unknown release token {}; try 'latest', a branch like '3.23', or a full "
        "version like '3.23.4'",
        quote(wanted));
  }
  for (const auto& candidate : branches) {
    for (const auto& release : candidate.releases) {
      if (release.version == wanted) return Chosen{candidate.rel_branch, std::string(wanted)};
    }
  }
  return fail("alpine: version {} not found in any release branch", quote(wanted));
}

}  // namespace releases

namespace {

std::string document_url() {
  return site(Site::AlpineSite) + "/releases.json";
}

Result<releases::ReleasesJson> fetch(const http::Client& client) {
  progress("Fetching Alpine releases.json ...\n");
  const auto url = document_url();
  auto reply = TRY(get_ok(client, url));
  const auto body = TRY(reply.bytes(LARGEST_DOCUMENT).context("parse {}", url));
  return TRY(record::from_json<releases::ReleasesJson>(body).context("parse {}", url));
}

}  // namespace

Result<std::vector<VersionEntry>> Alpine::list_versions(const http::Client& client) const {
  const auto document = TRY(fetch(client).context("fetch alpine releases.json"));
  return releases::catalog(document);
}

Result<ResolvedImage> Alpine::resolve_release(std::string_view token,
                                              const http::Client& client) const {
  const auto document = TRY(fetch(client).context("fetch alpine releases.json"));
  auto chosen = TRY(releases::resolve(document, token));
  const auto directory =
      fmt::format("{}/alpine/{}/releases/cloud/", site(Site::AlpineMirror), chosen.branch);
  const auto image =
      fmt::format("{}nocloud_alpine-{}-x86_64-uefi-cloudinit-r0.qcow2", directory, chosen.version);
  auto url = TRY(http::Url::parse(image).context("alpine image url"));
  auto sidecar = TRY(http::Url::parse(image + ".sha512").context("alpine sha512 sidecar url"));
  auto homepage =
      TRY(http::Url::parse(site(Site::AlpineSite) + "/").context("alpine homepage url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "linux",
      .series = std::string(releases::series_of(chosen.branch)),
      .version = chosen.version,
      .description = fmt::format("Alpine Linux v{} CloudInit NoCloud compatible image. Built to "
                                 "run on bhyve virtual machines.",
                                 chosen.version),
      .homepage = std::move(homepage),
      .sha256 = std::nullopt,
      .verifier = std::make_unique<Sha512SidecarTls>(std::move(sidecar)),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

}  // namespace corvel::nocloud::alpine
