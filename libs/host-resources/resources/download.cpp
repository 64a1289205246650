/*
 * Turns file URLs into local paths and ties scratch folders to the life of an object.
 */
#include "host-resources/resources/download.hpp"

#include <cstdlib>

#include "corvel-base/environment.hpp"
#include "corvel-http/percent.hpp"

namespace host_resources::resources {

std::optional<corvel::Path> file_url_path(const corvel::http::Url& url) {
  if (url.scheme() != "file") return std::nullopt;
  if (!url.host().empty() && url.host() != "localhost") return std::nullopt;
  if (!url.path().starts_with('/')) return std::nullopt;
  return corvel::Path(corvel::http::percent_decode(url.path()));
}

corvel::Result<ScratchDir> ScratchDir::in(const corvel::Path& parent) {
  // `mkdtemp` writes the final name over the X's in place, so it needs this mutable copy, which
  // then holds the path.
  auto pattern = (parent / "corvel-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) return corvel::last_os_error().context("tempdir");
  return ScratchDir(corvel::Path(pattern));
}

corvel::Result<ScratchDir> ScratchDir::in_temp() {
  return in(corvel::nonempty_env_var("TMPDIR").value_or("/tmp"));
}

ScratchDir::~ScratchDir() {
  // A moved-from object has an empty path and must leave the folder to its new owner.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace host_resources::resources
