/*
 * Finds AlmaLinux cloud images through the repository's index page and the CHECKSUM file of each
 * major version. Listing turns the directory numbers into rows. Resolving picks a major, reads its
 * CHECKSUM, and looks for the dated file that has the same digest as the "latest" one. The outcome
 * is a pinned image whose URL, version label and digest all come from that one CHECKSUM entry.
 */
#include "nocloud-import/profiles/alma.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/dirlist.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::alma {
namespace {

// The slash must follow the digits directly, so "9/" is captured while a minor release such as
// "9.4/" is passed over.
constexpr std::string_view MAJOR_PATTERN = R"(href="(\d+)/")";
constexpr std::string_view SUFFIX = ".x86_64.qcow2";

std::string repository_base() {
  return site(Site::AlmaRepository) + "/almalinux/";
}

std::string prefix_of(std::string_view major) {
  return fmt::format("AlmaLinux-{}-GenericCloud-", major);
}

}  // namespace

namespace releases {

Result<std::string> parse_major(std::string_view raw) {
  const auto digits = trim(raw);
  if (!is_digits(digits)) {
    return fail("alma: expected a major version like '9' or 'latest', got {}", quote(raw));
  }
  return std::string(digits);
}

std::optional<std::string> strip_filename_chrome(std::string_view filename,
                                                 std::string_view major) {
  // For major 9, "AlmaLinux-9-GenericCloud-9.4-1.x86_64.qcow2" leaves "9.4-1". A name of another
  // major does not fit the prefix and gives nullopt.
  const auto middle = between(filename, prefix_of(major), SUFFIX);
  if (!middle) return std::nullopt;
  return std::string(*middle);
}

// Looks up the digest of the "latest" name, then walks the list for another name with that digest.
// The first match in file order wins. If no dated twin is listed, the "latest" name itself is
// returned, so the lookup fails only when that name has no entry.
Result<Chosen> resolve_dated_for_latest(std::string_view checksum_list, std::string_view major,
                                        std::string_view latest_name) {
  const auto expected = parse_sums_file(checksum_list, latest_name);
  if (!expected) return fail("CHECKSUM has no entry for {}", latest_name);
  const auto prefix = prefix_of(major);
  for (const auto raw : lines(checksum_list)) {
    const auto line = trim(raw);
    if (line.empty() || line.starts_with('#')) continue;
    const size_t gap = first_whitespace(line);
    if (gap == std::string_view::npos) continue;
    const auto digest = trim(line.substr(0, gap));
    // Checksum tools mark binary mode with a "*" before the name, which is not part of the file
    // name.
    const auto name = trim_start(trim(line.substr(gap)), '*');
    if (digest != *expected || name == latest_name) continue;
    const auto middle = between(name, prefix, SUFFIX);
    // An equal digest is not enough: the name must also fit this major's pattern, and the ext4
    // variants are left out.
    if (!middle || middle->starts_with("ext4-")) continue;
    return Chosen{std::string(name), *expected};
  }
  return Chosen{std::string(latest_name), *expected};
}

}  // namespace releases

Result<std::vector<VersionEntry>> Alma::list_versions(const http::Client& client) const {
  std::vector<VersionEntry> rows;
  for (const auto major :
       TRY(dirlist::fetch_newest_first(client, repository_base(), MAJOR_PATTERN, {}))) {
    rows.push_back({.token = fmt::format("{}", major),
                    .series = fmt::format("alma{}", major),
                    .version = fmt::format("{}", major),
                    .title = fmt::format("AlmaLinux {}", major),
                    .supported = true});
  }
  return rows;
}

Result<ResolvedImage> Alma::resolve_release(std::string_view token,
                                            const http::Client& client) const {
  const auto trimmed = trim(token);
  std::string major;
  // Only "latest" costs a request for the index page. An explicit major is checked for its form
  // alone, and one that does not exist shows up when its CHECKSUM is fetched.
  if (is_latest(trimmed)) {
    const auto listed =
        TRY(dirlist::fetch_newest_first(client, repository_base(), MAJOR_PATTERN, {}));
    if (listed.empty()) return fail("no AlmaLinux majors found at {}", repository_base());
    // The list is sorted newest first, so the front is the highest major: 10 comes before 9
    // because they compare as numbers.
    major = fmt::format("{}", listed.front());
  } else {
    major = TRY(releases::parse_major(trimmed));
  }

  const auto directory = fmt::format("{}{}/cloud/x86_64/images/", repository_base(), major);
  // Has to agree with the prefix and suffix used for dated names, since the label below is cut out
  // by them when this name is the one chosen.
  const auto latest_name = fmt::format("AlmaLinux-{}-GenericCloud-latest.x86_64.qcow2", major);
  const auto sums = TRY(fetch_text_announced(client, directory + "CHECKSUM"));
  auto chosen = TRY(releases::resolve_dated_for_latest(sums, major, latest_name));
  // The label is "latest" when no dated twin was found, and the whole file name if it does not fit
  // the pattern.
  auto label = releases::strip_filename_chrome(chosen.filename, major).value_or(chosen.filename);

  return PinnedQcow2{
      .url = TRY(http::Url::parse(directory + chosen.filename).context("alma image url")),
      .name = fmt::format("alma{}", major),
      .version = std::move(label),
      .description = fmt::format("AlmaLinux {} CloudInit NoCloud compatible image. Built to run "
                                 "on bhyve virtual machines.",
                                 major),
      .sha256 = std::move(chosen.sha256),
      .homepage = site(Site::AlmaHome) + "/",
  }
      .into_resolved("alma");
}

}  // namespace corvel::nocloud::alma
