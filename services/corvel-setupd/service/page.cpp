/*
 * Answers requests for the installer's page out of the file table that Frontend holds. An asset
 * request has its segments checked, is joined under "assets/" and looked up; the shell is looked
 * up by its fixed name. Both replies go through respond, which gives them the same security
 * headers and differs only in type, caching and body.
 */
#include "corvel-setupd/service/page.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-setupd/api/decode.hpp"

namespace corvel::setupd {
namespace {

// Scripts fall under default-src and so load only from the page's own origin; inline code is
// allowed for styles alone.
constexpr std::string_view POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
    {"css", "text/css"},          {"html", "text/html"},       {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},       {"jpg", "image/jpeg"},       {"js", "text/javascript"},
    {"json", "application/json"}, {"map", "application/json"}, {"mjs", "text/javascript"},
    {"png", "image/png"},         {"svg", "image/svg+xml"},    {"txt", "text/plain"},
    {"wasm", "application/wasm"}, {"webp", "image/webp"},      {"woff", "font/woff"},
    {"woff2", "font/woff2"},
};

bool is_plain_segment(std::string_view segment) {
  // The length 3 keeps the NUL in the set, since a view of the bare literal would end before it. A
  // backslash is refused because Frontend::get would turn it into a separator.
  return !segment.empty() && segment != "." && segment != ".." &&
         segment.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Error no_such_file() {
  return Error::of(
      api::HttpError{.status = 404, .external = "no such file", .internal = "no such file"});
}

}  // namespace

const PageFile* Frontend::get(std::string_view path) const {
  const std::string wanted = replace_all(path, "\\", "/");
  // The binary search needs files_ sorted by path. For an absent path it gives the next greater
  // one or the end, hence the comparison below.
  const auto found =
      std::ranges::lower_bound(files_, std::string_view(wanted), {}, &PageFile::path);
  if (found == files_.end() || found->path != wanted) return nullptr;
  return &*found;
}

api::Response respond(std::string_view content_type, std::string_view cache_policy,
                      std::string body) {
  return api::Response{
      .status = 200,
      .headers = {{"content-type", std::string(content_type)},
                  {"cache-control", std::string(cache_policy)},
                  {"content-security-policy", std::string(POLICY)},
                  {"x-content-type-options", "nosniff"},
                  {"x-frame-options", "DENY"},
                  {"referrer-policy", "no-referrer"}},
      .body = std::move(body),
  };
}

std::string_view content_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  // A dot followed by a slash belongs to a folder: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
    return "application/octet-stream";
  const std::string extension = ascii_lower(path.substr(dot + 1));
  for (const auto& [known, type] : TYPES) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

Result<api::Response> index_reply(const Frontend& page) {
  const PageFile* shell = page.get("index.html");
  if (!shell) return fail("this build of corvel-setupd carries no installer page");
  return respond("text/html; charset=utf-8", "no-store", std::string(shell->content));
}

Result<api::Response> asset_reply(const Frontend& page, const api::AssetPath& asset) {
  // all_of holds for an empty list, so that case needs its own test.
  if (asset.path.empty() || !std::ranges::all_of(asset.path, is_plain_segment))
    return no_such_file();
  const std::string path = "assets/" + join(asset.path, "/");
  const PageFile* file = page.get(path);
  if (!file) return no_such_file();
  // Browsers may keep an asset for 365 days without asking again, so changed content needs a new
  // path.
  return respond(content_type_for(path), "public, max-age=31536000, immutable",
                 std::string(file->content));
}

}  // namespace corvel::setupd
