#include "nocloud-import/profiles/rocky.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/dirlist.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::rocky {
namespace {

constexpr std::string_view MAJOR_PATTERN = R"(href="(\d+)/")";
constexpr std::string_view SUFFIX = ".x86_64.qcow2";

std::string download_base() {
  return site(Site::RockyDownload) + "/pub/rocky/";
}

std::string prefix_of(std::string_view major) {
  return fmt::format("Rocky-{}-GenericCloud-Base-", major);
}

}  // namespace

namespace releases {

Result<std::string> parse_major(std::string_view text) {
  const auto digits = trim(text);
  if (!is_digits(digits)) {
    return fail("rocky: expected a major version like '9' or 'latest', got {}", quote(text));
  }
  return std::string(digits);
}

std::optional<std::string> find_latest_dated(std::string_view page, std::string_view major) {
  return dirlist::greatest_file(page, prefix_of(major), SUFFIX, [](std::string_view middle) {
    return middle.find(".latest") == std::string_view::npos;
  });
}

std::optional<std::string> strip_filename_chrome(std::string_view filename,
                                                 std::string_view major) {
  const auto middle = between(filename, prefix_of(major), SUFFIX);
  if (!middle) return std::nullopt;
  return std::string(*middle);
}

}  // namespace releases

Result<std::vector<VersionEntry>> Rocky::list_versions(const http::Client& client) const {
  std::vector<VersionEntry> rows;
  for (const auto major :
       TRY(dirlist::fetch_newest_first(client, download_base(), MAJOR_PATTERN, {}))) {
    rows.push_back({.token = fmt::format("{}", major),
                    .series = fmt::format("rocky{}", major),
                    .version = fmt::format("{}", major),
                    .title = fmt::format("Rocky Linux {}", major),
                    .supported = true});
  }
  return rows;
}

Result<ResolvedImage> Rocky::resolve_release(std::string_view token,
                                             const http::Client& client) const {
  const auto trimmed = trim(token);
  std::string major;
  if (is_latest(trimmed)) {
    const auto listed =
        TRY(dirlist::fetch_newest_first(client, download_base(), MAJOR_PATTERN, {}));
    if (listed.empty()) return fail("no Rocky majors found at {}", download_base());
    major = fmt::format("{}", listed.front());
  } else {
    major = TRY(releases::parse_major(trimmed));
  }

  const auto directory = fmt::format("{}{}/images/x86_64/", download_base(), major);
  progress("Fetching Rocky {} image listing ...\n", major);
  const auto page = TRY(fetch_text(client, directory));
  const auto file = releases::find_latest_dated(page, major);
  if (!file) return fail("no dated `Rocky-{}-GenericCloud-Base-…` qcow2 in {}", major, directory);

  const auto image = directory + *file;
  const auto checksum_url = image + ".CHECKSUM";
  const auto sums = TRY(fetch_text_announced(client, checksum_url));
  auto digest = parse_bsd_sums_file(sums, *file);
  if (!digest) return fail("CHECKSUM at {} has no entry for {}", checksum_url, *file);

  return PinnedQcow2{
      .url = TRY(http::Url::parse(image).context("rocky image url")),
      .name = fmt::format("rocky{}", major),
      .version = releases::strip_filename_chrome(*file, major).value_or(""),
      .description = fmt::format("Rocky Linux {} CloudInit NoCloud compatible image. Built to "
                                 "run on bhyve virtual machines.",
                                 major),
      .sha256 = *std::move(digest),
      .homepage = site(Site::RockyHome) + "/",
  }
      .into_resolved("rocky");
}

}  // namespace corvel::nocloud::rocky
