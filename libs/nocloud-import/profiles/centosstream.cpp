#include "nocloud-import/profiles/centosstream.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/dirlist.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::centosstream {
namespace {

constexpr std::string_view STREAM_PATTERN = R"(href="(\d+)-stream/")";
constexpr std::string_view SUFFIX = ".x86_64.qcow2";
constexpr uint32_t FIRST_SUPPORTED = 9;

std::string stream_index() {
  return site(Site::CentosImages) + "/centos/";
}

std::string prefix_of(std::string_view stream) {
  return fmt::format("CentOS-Stream-GenericCloud-{}-", stream);
}

http::Headers named() {
  http::Headers headers;
  headers.set("User-Agent", std::string(USER_AGENT));
  return headers;
}

}  // namespace

namespace releases {

Result<std::string> parse_stream(std::string_view token) {
  auto stream = trim(token);
  if (stream.size() >= 7) stream = strip_suffix(stream, "-stream").value_or(stream);
  if (!is_digits(stream)) {
    return fail("centosstream: expected a stream like '9' or 'latest', got {}", quote(token));
  }
  return std::string(stream);
}

std::optional<std::string> find_latest_dated(std::string_view page, std::string_view stream) {
  return dirlist::greatest_file(page, prefix_of(stream), SUFFIX,
                                [](std::string_view middle) { return middle != "latest"; });
}

std::optional<std::string> strip_filename_chrome(std::string_view filename,
                                                 std::string_view stream) {
  const auto middle = between(filename, prefix_of(stream), SUFFIX);
  if (!middle) return std::nullopt;
  return std::string(*middle);
}

}  // namespace releases

Result<std::vector<VersionEntry>> CentosStream::list_versions(const http::Client& client) const {
  std::vector<VersionEntry> rows;
  for (const auto stream :
       TRY(dirlist::fetch_newest_first(client, stream_index(), STREAM_PATTERN, USER_AGENT))) {
    rows.push_back({.token = fmt::format("{}", stream),
                    .series = fmt::format("centos{}", stream),
                    .version = fmt::format("{}", stream),
                    .title = fmt::format("CentOS Stream {}", stream),
                    .supported = stream >= FIRST_SUPPORTED});
  }
  return rows;
}

Result<ResolvedImage> CentosStream::resolve_release(std::string_view token,
                                                    const http::Client& client) const {
  const auto trimmed = trim(token);
  std::string stream;
  if (is_latest(trimmed)) {
    const auto listed =
        TRY(dirlist::fetch_newest_first(client, stream_index(), STREAM_PATTERN, USER_AGENT));
    if (listed.empty()) return fail("no CentOS streams found at {}", stream_index());
    stream = fmt::format("{}", listed.front());
  } else {
    stream = TRY(releases::parse_stream(trimmed));
  }

  const auto index = fmt::format("{}{}-stream/x86_64/images/", stream_index(), stream);
  progress("Fetching CentOS Stream {} image listing ...\n", stream);
  const auto page = TRY(fetch_text(client, index, named()));
  const auto file = releases::find_latest_dated(page, stream);
  if (!file) {
    return fail("no dated `CentOS-Stream-GenericCloud-{}-…` qcow2 in {}", stream, index);
  }
  const auto image = index + *file;
  const auto checksum_url = image + ".SHA256SUM";
  const auto sums = TRY(fetch_text_announced(client, checksum_url, named()));
  auto digest = parse_bsd_sums_file(sums, *file);
  if (!digest) return fail("SHA256SUM at {} has no entry for {}", checksum_url, *file);

  return PinnedQcow2{
      .url = TRY(http::Url::parse(image).context("centos-stream image url")),
      .name = fmt::format("centos{}", stream),
      .version = releases::strip_filename_chrome(*file, stream).value_or(*file),
      .description = fmt::format("CentOS Stream {} CloudInit NoCloud compatible image. Built to "
                                 "run on bhyve virtual machines.",
                                 stream),
      .sha256 = *std::move(digest),
      .homepage = site(Site::CentosHome) + "/",
  }
      .into_resolved("centos-stream");
}

}  // namespace corvel::nocloud::centosstream
