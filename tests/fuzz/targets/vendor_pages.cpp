// What the OS vendors' servers send an import: directory pages, release listings and documents,
// and checksum lists. An input is a word and a line feed, then the document. The document goes to
// every profile's readers; the word stands for what the caller gives them beside it: a major
// version, a release token, or the file name that a checksum list is searched for.
//
// A release read from a listing is a segment that a vendor's URL can carry, a release tag's
// version is what a token for it reads as, a file picked from a page is one that the page links
// with the profile's prefix and suffix, and a list of releases is in order with each once.

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "fuzz/target.hpp"
#include "nocloud-import/dirlist.hpp"
#include "nocloud-import/profiles/profiles.hpp"
#include "nocloud-import/tokens.hpp"
#include "nocloud-import/verify.hpp"

namespace corvel::fuzz {
namespace {

using namespace nocloud;

/// The patterns of the profiles that list their majors as numbered folders.
constexpr std::string_view MAJOR_FOLDERS = R"(href="(\d+)/")";
constexpr std::string_view STREAM_FOLDERS = R"(href="(\d+)-stream/")";

/// What a version token may hold, at any length: a vendor's numbers have none.
bool is_segment(std::string_view release) {
  const auto token_byte = [](char c) { return is_alnum(c) || c == '.' || c == '-' || c == '_'; };
  return !release.empty() && !release.contains("..") && all_bytes(release, token_byte);
}

void require_token(std::string_view release, std::string_view document) {
  require(is_segment(release), "a listed release is a segment of a URL",
          fmt::format("{}\n{}", release, document));
}

template <class List, class Order>
void require_ordered(const List& list, Order order, std::string_view document) {
  require(std::ranges::adjacent_find(list, std::not_fn(order)) == list.end(),
          "a listing is in order, each once", document);
}

/// A release tag's version is what a user's token for it reads as, so that the two meet.
void require_tag_version(std::string_view tag) {
  if (const auto version = openbsd::releases::parse_version_from_tag(tag)) {
    require(openbsd::releases::parse_version_input(*version).ok() == *version,
            "a tag's version reads as a token for it", tag);
  }
}

void try_folders(std::string_view page) {
  for (const auto pattern : {MAJOR_FOLDERS, STREAM_FOLDERS}) {
    const auto numbers = dirlist::parse_numeric_subdirs(page, pattern);
    require(numbers.has_value(), "the profiles' patterns compile", pattern);
    require_ordered(*numbers, std::less{}, page);
  }
}

void require_picked(const std::optional<std::string>& file, std::string_view prefix,
                    std::string_view suffix, std::string_view page) {
  if (!file) return;
  require(file->starts_with(prefix) && file->ends_with(suffix) &&
              file->size() >= prefix.size() + suffix.size(),
          "a picked file has the profile's prefix and suffix", page);
  require(page.contains(*file), "a picked file is on the page", page);
}

void try_pages(std::string_view word, std::string_view page) {
  try_folders(page);

  const auto rocky = rocky::releases::find_latest_dated(page, word);
  require_picked(rocky, fmt::format("Rocky-{}-GenericCloud-Base-", word), ".x86_64.qcow2", page);
  if (rocky) {
    require(rocky::releases::strip_filename_chrome(*rocky, word).has_value(),
            "a picked Rocky file has a version", *rocky);
  }
  const auto centos = centosstream::releases::find_latest_dated(page, word);
  if (centos) (void)centosstream::releases::strip_filename_chrome(*centos, word);

  if (const auto omnios = omnios::releases::pick_latest_qcow2(page)) {
    require_picked(omnios, "omnios-", ".cloud.qcow2", page);
    for (const auto channel : {"stable", "lts", "bloody"}) {
      (void)omnios::releases::strip_filename_chrome(*omnios, channel);
    }
  }

  const auto builds = arch::releases::parse_builds_from_html(page);
  require_ordered(builds, std::less{}, page);
  for (const auto& build : builds) {
    require(arch::releases::parse_build(build).has_value(), "a listed build reads as a token",
            build);
    require_token(build, page);
  }

  const auto versions = freebsd::releases::parse_all_from_html(page);
  for (const auto& version : versions) {
    require(freebsd::releases::parse_version(version).has_value(), "a listed version reads",
            version);
    require_token(version, page);
  }
  if (const auto latest = freebsd::releases::parse_latest_from_html(page)) {
    require(!versions.empty() && versions.front() == *latest,
            "the latest release is the first of all", page);
  }

  std::optional<std::string> major;
  for (const auto& row : oracle::releases::parse_rows(page)) {
    require(row.sha256.size() == 64 && all_bytes(row.sha256, is_hex_digit) &&
                ascii_lower(row.sha256) == row.sha256,
            "a row's digest is 64 lower-case hexadecimal digits", page);
    require(!major || *major < row.major, "one row per major, ascending", page);
    major = row.major;
    require_token(row.version(), page);
  }
}

void try_documents(std::string_view word, std::string_view text) {
  if (const auto release = debian::release_file::parse(text)) {
    (void)debian::release_file::major_of(release->version);
  }
  if (const auto named = vesprix::releases::parse_latest_pointer(text)) {
    require(vesprix::releases::is_release_id(*named), "the pointer names a release", text);
    require_token(*named, text);
  }
  if (const auto digest = openbsd::releases::parse_first_hex64(text)) {
    require(
        digest->size() == 64 && all_bytes(*digest, is_hex_digit) && ascii_lower(*digest) == *digest,
        "a digest is 64 lower-case hexadecimal digits", text);
  }
  require_tag_version(word);

  const auto gnu = parse_sums_file(text, word);
  if (gnu) require(!gnu->empty() && text.contains(*gnu), "a digest is in the list", text);
  if (const auto bsd = parse_bsd_sums_file(text, word)) {
    require(text.contains(*bsd), "a digest is in the list", text);
  }
  const auto latest = fmt::format("AlmaLinux-{}-GenericCloud-latest.x86_64.qcow2", word);
  if (const auto chosen = alma::releases::resolve_dated_for_latest(text, word, latest)) {
    require(chosen->sha256 == parse_sums_file(text, latest), "the latest alias's digest is kept",
            text);
    (void)alma::releases::strip_filename_chrome(chosen->filename, word);
  }
}

void try_json(std::string_view word, std::string_view text) {
  if (const auto document = record::from_json<alpine::releases::ReleasesJson>(text)) {
    alpine::releases::catalog(*document);
    alpine::releases::resolve(*document, word).ignore();
    alpine::releases::resolve(*document, "latest").ignore();
  }
  if (const auto entries = record::from_json<std::vector<fedora::releases::Entry>>(text)) {
    fedora::releases::resolve(*entries, word, "releases.json").ignore();
    fedora::releases::resolve(*entries, "latest", "releases.json").ignore();
  }
  if (const auto streams = record::from_json<ubuntu::streams::Streams>(text)) {
    const auto rows = ubuntu::streams::catalog(*streams);
    require(std::ranges::is_sorted(rows, std::greater{}, &VersionEntry::version),
            "the catalogue is newest first", text);
    ubuntu::streams::resolve(*streams, word).ignore();
    ubuntu::streams::resolve(*streams, "latest").ignore();
  }
  if (const auto entries = record::from_json<std::vector<opensuse::releases::DirEntry>>(text)) {
    if (const auto file = opensuse::releases::pick_cloud_build(*entries, word)) {
      (void)opensuse::releases::build_id(*file, word);
    }
  }
  if (const auto release = record::from_json<openbsd::releases::Release>(text)) {
    require_tag_version(release->tag_name);
  }
  if (const auto release = record::from_json<talos::releases::GitHubRelease>(text)) {
    if (const auto version = talos::releases::parse_version(release->tag_name)) {
      require(talos::releases::parse_version(*version).ok() == *version,
              "a tag's version reads as itself", release->tag_name);
    }
  }
}

}  // namespace

void try_input(std::string_view input) {
  const auto [word, document] = split_once(input, "\n").value_or(Halves{"", input});
  try_pages(word, document);
  try_documents(word, document);
  try_json(word, document);
}

}  // namespace corvel::fuzz
