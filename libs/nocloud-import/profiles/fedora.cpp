#include "nocloud-import/profiles/fedora.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::fedora {
namespace releases {

CORVEL_RECORD(Entry, FIELD(version), FIELD(arch), FIELD(link), FIELD(variant), FIELD(subvariant),
              FIELD(sha256));

namespace {

constexpr std::string_view FILE_PREFIX = "Fedora-Cloud-Base-Generic-";
constexpr std::string_view FILE_SUFFIX = ".x86_64.qcow2";

std::string build_of(const Entry& entry) {
  const auto slash = entry.link.rfind('/');
  const std::string_view file =
      slash == std::string::npos ? entry.link : std::string_view(entry.link).substr(slash + 1);
  if (const auto rest = strip_prefix(file, FILE_PREFIX)) {
    if (const auto end = rest->find(FILE_SUFFIX); end != std::string_view::npos) {
      return std::string(rest->substr(0, end));
    }
  }
  return entry.version;
}

}  // namespace

bool is_usable(const Entry& entry) {
  return entry.arch == "x86_64" && entry.variant == "Cloud" && entry.subvariant == "Cloud_Base" &&
         std::string_view(entry.link).ends_with(".qcow2");
}

Result<PickedEntry> resolve(const std::vector<Entry>& entries, std::string_view token,
                            std::string_view index_url) {
  std::vector<const Entry*> candidates;
  for (const auto& entry : entries) {
    if (is_usable(entry)) candidates.push_back(&entry);
  }
  if (candidates.empty()) return fail("no Cloud_Base x86_64 qcow2 entries in {}", index_url);

  const auto trimmed = trim(token);
  const Entry* chosen = nullptr;
  if (is_latest(trimmed)) {
    for (const auto* candidate : candidates) {
      if (!chosen || key_u32(candidate->version) >= key_u32(chosen->version)) chosen = candidate;
    }
  } else {
    std::string_view digits = trimmed;
    if (digits.size() >= 7 && (digits.starts_with("Fedora-") || digits.starts_with("fedora-"))) {
      digits.remove_prefix(7);
    } else if (digits.starts_with('f') || digits.starts_with('F')) {
      digits.remove_prefix(1);
    }
    if (!is_digits(digits)) {
      return fail("fedora: expected a version like '42', 'f42', or 'latest', got {}",
                  quote(trimmed));
    }
    const auto found = std::ranges::find_if(
        candidates, [&](const Entry* candidate) { return candidate->version == digits; });
    if (found == candidates.end()) {
      return fail("fedora: version {} not found in releases.json (have: {})", digits,
                  join(candidates, ", ", [](const Entry* entry) { return entry->version; }));
    }
    chosen = *found;
  }
  return PickedEntry{chosen->version, build_of(*chosen), chosen->link, chosen->sha256};
}

}  // namespace releases

namespace {

std::string index_url() {
  return site(Site::FedoraSite) + "/releases.json";
}

Result<std::vector<releases::Entry>> fetch(const http::Client& client) {
  progress("Fetching Fedora releases.json ...\n");
  const auto url = index_url();
  const auto text = TRY(fetch_text(client, url));
  return TRY(record::from_json<std::vector<releases::Entry>>(text).context("parse {}", url));
}

}  // namespace

Result<std::vector<VersionEntry>> Fedora::list_versions(const http::Client& client) const {
  std::vector<std::string> versions;
  for (const auto& entry : TRY(fetch(client))) {
    if (releases::is_usable(entry)) versions.push_back(entry.version);
  }
  std::ranges::stable_sort(
      versions, [](const std::string& a, const std::string& b) { return key_u32(a) > key_u32(b); });
  versions.erase(std::ranges::unique(versions).begin(), versions.end());

  std::vector<VersionEntry> rows;
  for (const auto& version : versions) {
    rows.push_back({.token = version,
                    .series = fmt::format("f{}", version),
                    .version = version,
                    .title = fmt::format("Fedora {}", version),
                    .supported = true});
  }
  return rows;
}

Result<ResolvedImage> Fedora::resolve_release(std::string_view token,
                                              const http::Client& client) const {
  const auto entries = TRY(fetch(client));
  auto picked = TRY(releases::resolve(entries, token, index_url()));
  return PinnedQcow2{
      .url = TRY(http::Url::parse(picked.link).context("fedora image url")),
      .name = fmt::format("f{}", picked.version),
      .version = std::move(picked.build),
      .description = fmt::format("Fedora {} Cloud Base CloudInit NoCloud compatible image. Built "
                                 "to run on bhyve virtual machines.",
                                 picked.version),
      .sha256 = std::move(picked.sha256),
      .homepage = site(Site::FedoraSite) + "/",
  }
      .into_resolved("fedora");
}

}  // namespace corvel::nocloud::fedora
