// The installer's browser page, compiled into the program: no file of it is read at run time. The
// table is made when the program is built, from the page's build folder, sorted by path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvel-setupd/api/documents.hpp"
#include "corvel-setupd/api/reply.hpp"

namespace corvel::setupd {

struct PageFile {
  /// Relative to the build folder, with "/" between segments.
  std::string_view path;
  std::string_view content;
  std::string_view sha256_hex;
  /// Seconds since the Unix epoch.
  std::optional<int64_t> modified;
};

/// What this build carries; empty when it was built without the page.
extern const std::span<const PageFile> EMBEDDED_PAGE;

class Frontend {
 public:
  explicit Frontend(std::span<const PageFile> files) : files_(files) {}

  /// The file at exactly this path; a "\" counts as "/", and nothing else is normalised.
  const PageFile* get(std::string_view path) const;

 private:
  std::span<const PageFile> files_;
};

/// A page reply: the body with the page's fixed security headers.
api::Response respond(std::string_view content_type, std::string_view cache_policy,
                      std::string body);

/// By the extension; "application/octet-stream" for one that the table does not know.
std::string_view content_type_for(std::string_view path);

/// GET "/": the shell, or a 500 when this build carries none.
Result<api::Response> index_reply(const Frontend& page);

/// GET "/assets/...": 404 "no such file" for anything that is not one of the page's assets.
Result<api::Response> asset_reply(const Frontend& page, const api::AssetPath& asset);

}  // namespace corvel::setupd
