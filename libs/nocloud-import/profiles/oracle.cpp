#include "nocloud-import/profiles/oracle.hpp"

#include <algorithm>
#include <map>

#include <re2/re2.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::oracle {
namespace releases {
namespace {

constexpr std::string_view LINK =
    R"re(<a[^>]*class="kvm-image"[^>]*href="([^"]+/OL(\d+)/u(\d+)/x86_64/OL\d+U\d+_x86_64-kvm-b(\d+)\.qcow2)")re";
constexpr std::string_view DIGEST = R"re(<tt[^>]*class="kvm-sha256"[^>]*>([0-9a-fA-F]{64})</tt>)re";

std::string text_of(const re2::StringPiece& piece) {
  return std::string(piece.data(), piece.size());
}

bool newer(const Resolved& candidate, const Resolved& stored) {
  const auto update = key_u32(candidate.update), stored_update = key_u32(stored.update);
  return update > stored_update ||
         (update == stored_update && key_u32(candidate.build) > key_u32(stored.build));
}

}  // namespace

std::string Resolved::version() const {
  return fmt::format("{}.{}-b{}", major, update, build);
}

std::vector<Resolved> parse_rows(std::string_view html) {
  const re2::RE2 link(LINK), digest(DIGEST);
  if (!link.ok() || !digest.ok()) return {};
  std::map<std::string, Resolved> by_major;
  for (const auto row : split(html, "</tr>")) {
    const re2::StringPiece text(row.data(), row.size());
    re2::StringPiece url, major, update, build, sha;
    if (!re2::RE2::PartialMatch(text, link, &url, &major, &update, &build)) continue;
    if (!re2::RE2::PartialMatch(text, digest, &sha)) continue;
    Resolved found{text_of(major), text_of(update), text_of(build), text_of(url),
                   ascii_lower(text_of(sha))};
    if (found.url.empty() || found.major.empty() || found.update.empty() || found.build.empty()) {
      continue;
    }
    const auto [stored, inserted] = by_major.try_emplace(found.major, found);
    if (!inserted && newer(found, stored->second)) stored->second = std::move(found);
  }
  std::vector<Resolved> rows;
  for (auto& [major, row] : by_major) rows.push_back(std::move(row));
  return rows;
}

Result<std::string> parse_major(std::string_view raw) {
  auto rest = trim(raw);
  while (!rest.empty() && (rest.front() == 'o' || rest.front() == 'O')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.front() == 'l' || rest.front() == 'L')) rest.remove_prefix(1);
  if (!is_digits(rest)) {
    return fail("oracle: expected a major version like '9' or 'latest', got {}", quote(raw));
  }
  return std::string(rest);
}

}  // namespace releases

namespace {

std::string page_url() {
  return site(Site::OracleRepository) + "/oracle-linux-templates.html";
}

Result<std::vector<releases::Resolved>> fetch_rows(const http::Client& client) {
  progress("Fetching Oracle Linux templates page ...\n");
  return releases::parse_rows(TRY(fetch_text(client, page_url())));
}

std::string series_of(const releases::Resolved& row) {
  return "oracle" + row.major;
}

}  // namespace

Result<std::vector<VersionEntry>> Oracle::list_versions(const http::Client& client) const {
  auto rows = TRY(fetch_rows(client));
  std::ranges::stable_sort(
      rows, [](const auto& a, const auto& b) { return key_u32(a.major) > key_u32(b.major); });
  std::vector<VersionEntry> entries;
  for (const auto& row : rows) {
    entries.push_back({.token = row.major,
                       .series = series_of(row),
                       .version = row.version(),
                       .title = fmt::format("Oracle Linux {}.{}", row.major, row.update),
                       .supported = true});
  }
  return entries;
}

Result<ResolvedImage> Oracle::resolve_release(std::string_view token,
                                              const http::Client& client) const {
  const auto rows = TRY(fetch_rows(client));
  if (rows.empty()) return fail("no Oracle Linux x86_64 kvm rows found at {}", page_url());
  const auto trimmed = trim(token);
  const releases::Resolved* chosen = nullptr;
  if (is_latest(trimmed)) {
    for (const auto& row : rows) {
      if (!chosen || key_u32(row.major) >= key_u32(chosen->major)) chosen = &row;
    }
  } else {
    const auto major = TRY(releases::parse_major(trimmed));
    const auto found = std::ranges::find(rows, major, &releases::Resolved::major);
    if (found == rows.end()) {
      return fail("oracle: major {} not on the templates page (have: {})", major,
                  join(rows, ", ", [](const releases::Resolved& row) { return row.major; }));
    }
    chosen = &*found;
  }
  return PinnedQcow2{
      .url = TRY(http::Url::parse(chosen->url).context("oracle image url")),
      .name = series_of(*chosen),
      .version = chosen->version(),
      .description = fmt::format("Oracle Linux {}.{} CloudInit NoCloud compatible image. Built to "
                                 "run on bhyve virtual machines.",
                                 chosen->major, chosen->update),
      .sha256 = chosen->sha256,
      .homepage = site(Site::OracleHome),
  }
      .into_resolved("oracle");
}

}  // namespace corvel::nocloud::oracle
