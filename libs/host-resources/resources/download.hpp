// What the image and bundle installs share: local file URLs, the name of the folders that their
// downloads go to, and a scratch folder that goes away.
#pragma once

#include <optional>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-http/url.hpp"

namespace host_resources::resources {

/// The local path of a file URL; nothing for another scheme or a host other than localhost.
std::optional<corvel::Path> file_url_path(const corvel::http::Url& url);

/// How the names of the `WorkFolder`s into which an install downloads begin: a killed install's
/// download is removed by the next.
inline constexpr std::string_view INSTALL_WORK_FOLDER = "corvel-install-";

/// A fresh private folder in `parent`, removed with what it holds when the object goes. A folder
/// left by a killed run stays: a mount point may be among what it holds.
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
