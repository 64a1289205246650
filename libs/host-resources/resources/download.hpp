// What the image and bundle installs share: local file URLs and a scratch folder that goes away.
#pragma once

#include <optional>

#include "corvel-base/file.hpp"
#include "corvel-http/url.hpp"

namespace host_resources::resources {

/// The local path of a file URL; nothing for another scheme or a host other than localhost.
std::optional<corvel::Path> file_url_path(const corvel::http::Url& url);

/// A fresh private folder in `parent`, removed with what it holds when the object goes.
class ScratchDir {
 public:
  static corvel::Result<ScratchDir> in(const corvel::Path& parent);
  /// In TMPDIR, or else /tmp.
  static corvel::Result<ScratchDir> in_temp();

  ScratchDir(ScratchDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir();

  const corvel::Path& path() const { return path_; }

 private:
  explicit ScratchDir(corvel::Path path) : path_(std::move(path)) {}
  corvel::Path path_;
};

}  // namespace host_resources::resources
