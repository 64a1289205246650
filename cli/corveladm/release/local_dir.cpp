/*
 * Builds channel entries from a local folder, with file URLs where a channel has download URLs.
 * Images come from JSON manifests with their content beside them, agents from the names of their
 * tarballs alone. The folder is listed in no fixed order, so several candidates for one name are
 * settled by comparing their stamps as text. A file that is no image manifest is passed over, but
 * an image with a bad uuid, missing content or a bad format tag fails the whole load.
 */
#include "corveladm/release/local_dir.hpp"

#include <algorithm>
#include <vector>

#include <sys/stat.h>

#include "corvel-base/number.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-channel/errors.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-http/percent.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::release {
namespace {

// The name has passed the UTF-8 check and is used for matching; the path is kept as listed, for
// opening the file.
struct Entry {
  std::string name;
  Path path;
};

Error os(const std::error_code& failed) {
  return Error::of(OsError{failed.value()});
}

/// The entries of the folder whose names are text, in the order listed.
Result<std::vector<Entry>> list(const Path& dir) {
  std::error_code failed;
  // Given an error code, the iterator reports a missing or unreadable folder through it instead of
  // throwing.
  std::filesystem::directory_iterator it(dir, failed);
  if (failed) return os(failed).context(fmt::format("reading --image-dir {}", dir));
  std::vector<Entry> entries;
  // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
  // done. Only the check after it tells a broken listing from a full one.
  for (; it != std::filesystem::directory_iterator(); it.increment(failed)) {
    auto name = it->path().filename().string();
    // A name that is not valid UTF-8 is skipped without a message.
    if (check_utf8(name)) entries.push_back({std::move(name), it->path()});
  }
  if (failed) return os(failed);
  return entries;
}

/// The text after the last dot, when a stem stands before it.
std::optional<std::string_view> extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // "a.tar.gz" gives "gz", while ".json" gives nothing because its only dot comes first.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

Result<uint64_t> size_of(const Path& path) {
  struct stat status{};
  // Follows symbolic links, so the size is that of the file a link leads to, the same file that
  // the URL names.
  if (::stat(path.c_str(), &status) != 0) return last_os_error();
  return static_cast<uint64_t>(status.st_size);
}

Result<http::Url> file_url(const Path& path) {
  std::error_code failed;
  // Makes the path absolute and resolves links, and fails when the file does not exist.
  const auto canonical = std::filesystem::canonical(path, failed);
  if (failed) return os(failed);
  std::string url = "file://";
  for (const auto& segment : canonical.relative_path()) {
    url += '/';
    url += http::encode_path_segment(segment.string());
  }
  if (canonical.relative_path().empty()) url += '/';
  auto parsed = http::Url::parse(url);
  if (!parsed) return fail("cannot form file URL for {}", path);
  return *parsed;
}

/// A non-negative integer up to 2^32-1, or a decimal text of one with an optional "+".
std::optional<uint32_t> format_version(const record::Value& tag) {
  if (tag.is_integer()) {
    const auto value = tag.as_u64();
    if (value && *value <= UINT32_MAX) return static_cast<uint32_t>(*value);
    return std::nullopt;
  }
  auto text = tag.as_string();
  if (!text) return std::nullopt;
  // One leading plus is dropped: "+7" is 7, while "+", "++7", "-1" and "7 " are refused by the
  // digit test.
  auto digits = text->starts_with('+') ? text->substr(1) : *text;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    // "4294967296" stands at 429496729 after nine digits and is refused at the tenth.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

Result<std::map<std::string, channel::DataFormatContract>> role_formats(const record::Value& tags,
                                                                        const Path& manifest) {
  const auto* tag = tags.pointer("/tags/role_data_formats");
  // The tag is optional, and without it the image simply has no role contracts.
  if (!tag) return std::map<std::string, channel::DataFormatContract>{};
  auto roles =
      TRY((record::from_value<std::map<std::string, channel::DataFormatContract>>(*tag).context(
          fmt::format("{}: invalid `role_data_formats` tag", manifest))));
  for (const auto& [role, contract] : roles) {
    TRY(contract.validate().context(
        fmt::format("{}: invalid `role_data_formats` contract for role `{}`", manifest, role)));
  }
  return roles;
}

/// Nothing for a file that is no manifest of an image.
Result<std::optional<std::pair<std::string, channel::ImageEntry>>> read_image(const Entry& entry) {
  const auto text = TRY(read_file(entry.path).context(fmt::format("reading {}", entry.path)));
  const auto document = record::from_json(text);
  // Text that is not JSON, or JSON without a name and uuid, is taken for some other file. From
  // here on the file counts as an image, and what is wrong with it is an error.
  if (!document) return std::nullopt;
  const auto name = (*document)["name"].as_string();
  const auto uuid_text = (*document)["uuid"].as_string();
  if (!name || !uuid_text) return std::nullopt;

  const auto uuid = TRY(Uuid::parse(*uuid_text)
                            .context(fmt::format("{}: bad image uuid {}", entry.path, *uuid_text)));
  // Only the last extension is replaced: "x-1.2.json" looks for "x-1.2.zfs.gz" in the same folder.
  const Path content = Path(entry.path).replace_extension("zfs.gz");
  struct stat status{};
  // Looked up before the entry is built so that the message can name both the manifest and the
  // content it lacks.
  if (::stat(content.c_str(), &status) != 0) {
    return fail("image {}: manifest {} has no sibling content {}", *name, entry.path, content);
  }

  channel::ImageEntry image{
      .stamp = std::string((*document)["version"].as_string().value_or("local")),
      .uuid = uuid,
      .size_bytes = TRY(size_of(content)),
  };
  image.manifest_url = TRY(file_url(entry.path));
  image.content_url = TRY(file_url(content));

  const auto* tag = document->pointer("/tags/data_format_version");
  if (tag) {
    const auto version = format_version(*tag);
    if (!version) {
      return fail(
          "local image `{}` ({}): invalid `data_format_version` tag {} — expected an unsigned "
          "32-bit integer",
          *name, entry.path, tag->to_string());
    }
    // The one tag fills both fields, so the minimum readable version equals the version itself.
    image.data_format_version = image.data_format_min_read = *version;
  }
  image.role_data_formats = TRY(role_formats(*document, entry.path));
  // Other images may go without the tag and keep the defaults of these fields; this one is
  // refused.
  if (!tag && *name == "corvel-platform") {
    return fail(
        "local image `{}` ({}) has no `data_format_version` tag; refusing — rebuild with the tag "
        "or use the channel",
        *name, entry.path);
  }
  return std::pair{std::string(*name), std::move(image)};
}

}  // namespace

Result<std::map<std::string, channel::ImageEntry>> load_local_images(const Path& dir) {
  std::map<std::string, channel::ImageEntry> images;
  for (const auto& entry : TRY(list(dir))) {
    const auto kind = extension(entry.name);
    // A name without an extension compares unequal to both and is skipped too.
    if (kind != "json" && kind != "imgmanifest") continue;
    auto read = TRY(read_image(entry));
    if (!read) continue;
    auto& [name, image] = *read;

    // The first manifest of a name is kept until one with a greater stamp comes: "b2" replaces
    // "b1", and an equal stamp changes nothing. Both cases print a line, so the choice is visible.
    const auto kept = images.find(name);
    if (kept == images.end()) {
      images.emplace(std::move(name), std::move(image));
    } else if (kept->second.stamp >= image.stamp) {
      println("--image-dir: multiple manifests for {}; keeping stamp {} over {}", name,
              kept->second.stamp, image.stamp);
    } else {
      println("--image-dir: multiple manifests for {}; using newer stamp {} over {}", name,
              image.stamp, kept->second.stamp);
      kept->second = std::move(image);
    }
  }
  return images;
}

Result<std::map<std::string, channel::AgentEntry>> load_local_agents(const Path& dir) {
  constexpr std::string_view SUFFIX = ".tar.gz";
  const auto entries = TRY(list(dir));
  std::map<std::string, channel::AgentEntry> agents;
  // An agent with no matching tarball is left out of the result without an error.
  for (const auto agent : LOCAL_AGENTS) {
    const auto prefix = fmt::format("{}-", agent);
    const Entry* best = nullptr;
    std::string best_version;
    for (const auto& entry : entries) {
      if (entry.name.size() < prefix.size() + SUFFIX.size() || !entry.name.starts_with(prefix) ||
          !entry.name.ends_with(SUFFIX)) {
        continue;
      }
      // What stands between prefix and suffix is the version. For an agent "x", the name
      // "x-a1.tar.gz" has 11 characters, less 2 and 7, which leaves the two of "a1".
      auto version =
          entry.name.substr(prefix.size(), entry.name.size() - prefix.size() - SUFFIX.size());
      // The pointer and its version must change together, since the stamp is taken from one and
      // the size and URL from the other. The pointer leads into `entries`, which has to outlive
      // the loop.
      if (!best || version > best_version) best = &entry, best_version = std::move(version);
    }
    if (!best) continue;
    channel::AgentEntry found{.stamp = best_version, .size_bytes = TRY(size_of(best->path))};
    found.url = TRY(file_url(best->path));
    agents.emplace(std::string(agent), std::move(found));
  }
  return agents;
}

}  // namespace corveladm::release
