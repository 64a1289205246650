/*
 * Derives channel names, manifest URLs and mirror keys by cutting and joining text, without any
 * input or output.
 */
#include "corvel-channel/names.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::channel {

std::string channel_name(std::optional<std::string_view> url) {
  if (!url) return "dc";

  // The last "/channels/" counts, and repeated endings go too: "/channels/beta.json.json" gives
  // "beta". Without that part the name is empty and becomes "stable".
  auto name = rsplit_once(*url, "/channels/").value_or(Halves()).second;
  while (const auto stem = strip_suffix(name, ".json")) name = *stem;
  return name.empty() ? "stable" : std::string(name);
}

Result<> validate_revision(std::string_view revision) {
  const auto allowed = [](char c) { return is_alnum(c) || c == '.' || c == '_' || c == '-'; };
  // The alphanumeric start rules out "..", and the character set rules out "/".
  if (!revision.empty() && is_alnum(revision.front()) && all_bytes(revision, allowed)) return {};
  return fail("revision {} is not a release stamp (alphanumeric start, then [A-Za-z0-9._-])",
              quote(revision));
}

std::string booter_channel_url(Ipv4Addr address) {
  return fmt::format("http://{}/channel.json", address);
}

std::string revision_channel_url(std::string_view base, std::string_view revision) {
  const auto stem = strip_suffix(base, ".json");
  return stem ? fmt::format("{}/{}.json", *stem, revision) : std::string(base);
}

std::optional<std::string> mirror_artifact_key(const http::Url& url) {
  auto segments = url.path_segments();
  // A path ending in "/" names no object. Empty segments further in are dropped, so "/a//b" gives
  // "a/b".
  if (segments.empty() || segments.back().empty()) return std::nullopt;

  std::erase(segments, "");
  for (const auto& segment : segments) {
    if (segment == "." || segment == "..") return std::nullopt;
  }
  return join(segments, "/");
}

}  // namespace corvel::channel
