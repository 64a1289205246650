// Files and directories of the global zone: a file with an exact content and mode, an
// environment file of which only some keys are managed, and a directory that teardown removes.
//
// Files are replaced in one step through a ".tmp" sibling, so a reader sees the old file or the
// new one. Tearing down a file takes its emptied parents with it, down to three levels below the
// root (never /opt or /opt/pkg).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/file.hpp"
#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Path;
using corvel::Result;

class Fs {
 public:
  virtual ~Fs() = default;
  /// Follows links; any error is false.
  virtual bool file_exists(const Path& path) const = 0;
  virtual Result<std::string> file_read(const Path& path) const = 0;
  /// The permission bits alone.
  virtual Result<uint32_t> file_mode(const Path& path) const = 0;
  /// Creates missing parents; the file has exactly `mode`, whatever the umask.
  virtual Result<> file_write(const Path& path, std::string_view bytes, uint32_t mode) const = 0;
  /// Succeeds when there is nothing to remove.
  virtual Result<> file_remove(const Path& path) const = 0;
  /// Does not follow a link: anything but a directory or nothing fails.
  virtual Result<bool> dir_exists(const Path& path) const = 0;
  virtual Result<> dir_remove(const Path& path, bool recursive) const = 0;
  /// False when it is missing or not empty.
  virtual Result<bool> dir_remove_if_empty(const Path& path) const = 0;
};

/// The text of a path in ids and changes; "<non-utf8-path>" for one that is not UTF-8.
std::string path_name(const Path& path);

/// The file after setting the managed keys: each key's first line becomes KEY=VALUE, later ones
/// go, every other line stays, and missing keys follow in key order. Lines end in "\n".
std::string merge_env(std::string_view existing, const std::map<std::string, std::string>& vars);

/// The file without the lines of `keys`.
std::string strip_env(std::string_view existing, const std::vector<std::string>& keys);

struct FileResource : resource::Resource {
  FileResource(Path path, std::string content, uint32_t mode, std::shared_ptr<const Fs> host)
      : path(std::move(path)),
        content(std::move(content)),
        mode(mode),
        host(std::move(host)),
        name_(path_name(this->path)) {}

  Path path;
  std::string content;
  uint32_t mode;
  std::shared_ptr<const Fs> host;

  std::string_view id() const override { return name_; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;

 private:
  std::string name_;
};

struct EnvFileResource : resource::Resource {
  static EnvFileResource install(std::shared_ptr<const Fs> host, Path path,
                                 const std::vector<std::pair<std::string, std::string>>& pairs,
                                 uint32_t mode);
  /// Takes `keys` out of the file on teardown.
  static EnvFileResource destroy(std::shared_ptr<const Fs> host, Path path,
                                 const std::vector<std::string>& keys);

  EnvFileResource(Path path, std::map<std::string, std::string> vars, uint32_t mode,
                  std::shared_ptr<const Fs> host)
      : path(std::move(path)),
        vars(std::move(vars)),
        mode(mode),
        host(std::move(host)),
        name_(path_name(this->path)) {}

  Path path;
  std::map<std::string, std::string> vars;
  uint32_t mode;
  std::shared_ptr<const Fs> host;

  std::string_view id() const override { return name_; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;

 private:
  std::string name_;
};

/// Only torn down: planning it otherwise fails.
struct DirectoryResource : resource::Resource {
  DirectoryResource(Path path, bool recursive, std::shared_ptr<const Fs> host)
      : path(std::move(path)),
        recursive(recursive),
        host(std::move(host)),
        name_(path_name(this->path)) {}

  Path path;
  bool recursive;
  std::shared_ptr<const Fs> host;

  std::string_view id() const override { return name_; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;

 private:
  std::string name_;
};

}  // namespace host_resources::resources
