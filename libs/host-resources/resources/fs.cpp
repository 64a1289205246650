/*
 * Plans files, env files and directories against an `Fs`, and implements that interface on the
 * live file system. Each plan reads the present state, records the changes in a set, and touches
 * the host only when `apply` is set. Env files are shared: merging and stripping work line by line
 * and keep the lines whose keys are not managed. File contents and mode are always written
 * together, so a difference in either one rewrites the file.
 */
#include "host-resources/resources/fs.hpp"

#include <algorithm>
#include <cerrno>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "host-resources/resources/real_host.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using corvel::fail;

std::string octal(uint32_t mode) {
  return fmt::format("{:04o}", mode);
}

/// Lines at "\n", each without a "\r" before it; a last line without "\n" counts too.
std::vector<std::string_view> env_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // Only a "\r" that stands before a "\n" is dropped; a last line without "\n" keeps its own.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

std::optional<std::string_view> env_key(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // ` FOO =1` has the key `FOO`, but `#FOO=1` has the key `#FOO`, so a commented-out setting is
  // not taken for the managed one.
  return corvel::trim(line.substr(0, equals));
}

std::string joined_lines(const std::vector<std::string>& lines) {
  auto text = corvel::join(lines, "\n");
  // No lines give an empty text, not a lone newline.
  if (!text.empty()) text += '\n';
  return text;
}

/// The "content" and "mode" changes of a file that exists and should hold `wanted` with `mode`.
/// True when it must be written.
Result<bool> compare(const Fs& host, const Path& path, const std::string& current,
                     const std::string& wanted, uint32_t mode, ChangeSet& set) {
  // Read even when the content differs, so that one plan shows both changes.
  const auto current_mode = TRY(host.file_mode(path));
  if (current == wanted && current_mode == mode) {
    set.push(Change::noop("content", "up to date"));
    return false;
  }
  if (current != wanted) set.push(Change::update("content", current, wanted));
  if (current_mode != mode) set.push(Change::update("mode", octal(current_mode), octal(mode)));
  return true;
}

// The root counts as a component: `/opt/corvel/web` has four.
size_t component_count(const Path& path) {
  return static_cast<size_t>(std::distance(path.begin(), path.end()));
}

/// Removes the emptied ancestors of `path` that lie at least three levels below the root.
Result<> prune_empty_parents(const Fs& host, const Path& path) {
  // For `/a/b/c/d/file` this tries `/a/b/c/d` (five components), then `/a/b/c` (four), and stops
  // before `/a/b`.
  for (auto parent = path.parent_path(); component_count(parent) >= 4;
       parent = parent.parent_path()) {
    // False also stands for a parent that is already gone, and the climb ends there too.
    if (!TRY(host.dir_remove_if_empty(parent))) break;
  }
  return {};
}

Result<std::vector<ChangeSet>> one(ChangeSet set) {
  return std::vector{std::move(set)};
}

corvel::Error os_error(std::string phrase) {
  return corvel::last_os_error().context(std::move(phrase));
}

}  // namespace

std::string path_name(const Path& path) {
  return corvel::is_valid_utf8(path.native()) ? path.native() : "<non-utf8-path>";
}

// Merging `A=9` and `B=3` into the lines `A=1`, `#x`, `A=2` gives `A=9`, `#x`, `B=3`. The first
// line of a managed key is rewritten in place, its repeats are dropped, and missing keys follow at
// the end in key order.
std::string merge_env(std::string_view existing, const std::map<std::string, std::string>& vars) {
  // Holds views of the keys in `vars`, which outlives it.
  std::set<std::string_view> written;
  std::vector<std::string> out;
  for (const auto line : env_lines(existing)) {
    const auto key = env_key(line);
    const auto managed = key ? vars.find(std::string(*key)) : vars.end();
    if (managed == vars.end()) {
      out.emplace_back(line);
    } else if (written.insert(managed->first).second) {
      out.push_back(fmt::format("{}={}", managed->first, managed->second));
    }
  }
  for (const auto& [key, value] : vars)
    if (!written.contains(key)) out.push_back(fmt::format("{}={}", key, value));
  return joined_lines(out);
}

std::string strip_env(std::string_view existing, const std::vector<std::string>& keys) {
  std::vector<std::string> kept;
  for (const auto line : env_lines(existing)) {
    const auto key = env_key(line);
    // Lines without `=` have no key and stay, comments and blank lines among them.
    if (!key || std::ranges::find(keys, *key) == keys.end()) kept.emplace_back(line);
  }
  return joined_lines(kept);
}

Result<std::vector<ChangeSet>> FileResource::plan(bool teardown, bool apply,
                                                  std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("file", name_, teardown);
  if (teardown) {
    const bool exists = host->file_exists(path);
    set.push(exists ? Change::remove("exists", name_) : Change::noop("absent", name_));
    if (apply) {
      if (exists) TRY(host->file_remove(path));
      // Runs even when the file is already absent, so a teardown that was cut off after removing
      // the file can still clear its empty folders.
      TRY(prune_empty_parents(*host, path));
    }
    return one(std::move(set));
  }

  if (!host->file_exists(path)) {
    set.push(Change::create("exists", name_));
    if (apply) TRY(host->file_write(path, content, mode));
    return one(std::move(set));
  }
  const auto current = TRY(host->file_read(path));
  if (TRY(compare(*host, path, current, content, mode, set)) && apply)
    TRY(host->file_write(path, content, mode));
  return one(std::move(set));
}

EnvFileResource EnvFileResource::install(
    std::shared_ptr<const Fs> host, Path path,
    const std::vector<std::pair<std::string, std::string>>& pairs, uint32_t mode) {
  std::map<std::string, std::string> vars;
  // When a key is repeated, its last value wins.
  for (const auto& [key, value] : pairs) vars[key] = value;
  return EnvFileResource(std::move(path), std::move(vars), mode, std::move(host));
}

EnvFileResource EnvFileResource::destroy(std::shared_ptr<const Fs> host, Path path,
                                         const std::vector<std::string>& keys) {
  std::map<std::string, std::string> vars;
  // Teardown looks at the keys only, so the values can stay empty.
  for (const auto& key : keys) vars[key] = "";
  return EnvFileResource(std::move(path), std::move(vars), 0644, std::move(host));
}

Result<std::vector<ChangeSet>> EnvFileResource::plan(bool teardown, bool apply,
                                                     std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("env", name_, teardown);
  const bool exists = host->file_exists(path);
  if (teardown) {
    if (!exists) {
      set.push(Change::noop("absent", name_));
      return one(std::move(set));
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : vars) keys.push_back(key);
    const auto current = TRY(host->file_read(path));
    const auto stripped = strip_env(current, keys);
    // A file left with nothing but white space is removed whole. This is tested before the
    // comparison below, so a file that was blank to begin with goes as well.
    if (corvel::trim(stripped).empty()) {
      set.push(Change::remove("exists", name_));
      if (apply) TRY(host->file_remove(path));
    } else if (stripped == current) {
      set.push(Change::noop("content", "no managed keys"));
    } else {
      set.push(Change::update("content", current, stripped));
      if (apply) TRY(host->file_write(path, stripped, mode));
    }
    return one(std::move(set));
  }

  if (!exists) {
    set.push(Change::create("exists", name_));
    if (apply) TRY(host->file_write(path, merge_env("", vars), mode));
    return one(std::move(set));
  }
  const auto current = TRY(host->file_read(path));
  // Managed lines keep their place, so merging plain one-line values a second time yields the same
  // text and the plan becomes a no-op.
  const auto wanted = merge_env(current, vars);
  if (TRY(compare(*host, path, current, wanted, mode, set)) && apply)
    TRY(host->file_write(path, wanted, mode));
  return one(std::move(set));
}

Result<std::vector<ChangeSet>> DirectoryResource::plan(bool teardown, bool apply,
                                                       std::span<const ChangeSet>) const {
  if (!teardown) return fail("directory `{}` is destroy-only", name_);
  auto set = ChangeSet::for_resource("directory", name_, teardown);
  // Anything at the path that is not a directory makes this call fail, so the plan stops instead
  // of removing it.
  if (TRY(host->dir_exists(path))) {
    set.push(Change::remove("directory", name_));
    if (apply) TRY(host->dir_remove(path, recursive));
  } else {
    set.push(Change::noop("absent", name_));
  }
  return one(std::move(set));
}

// The live file system.

bool RealHost::file_exists(const Path& path) const {
  struct stat info;
  // `stat` follows links, so a dangling link counts as absent, as does a path that cannot be
  // examined.
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> RealHost::file_read(const Path& path) const {
  auto text = TRY(corvel::read_file(path).context("reading {}", path));
  // A file that is not UTF-8 fails the plan here, before anything is written over it.
  TRY(corvel::check_utf8(text).context("reading {}", path));
  return text;
}

Result<uint32_t> RealHost::file_mode(const Path& path) const {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return os_error(fmt::format("stat {}", path));
  // Keeps the permission bits alone: 0100644 becomes 0644. Set-uid, set-gid and sticky bits are
  // dropped, so they never show up as a mode change.
  return info.st_mode & 0777;
}

Result<> RealHost::file_write(const Path& path, std::string_view bytes, uint32_t mode) const {
  const auto parent = path.parent_path();
  // A bare name has an empty parent, and the root is its own parent.
  if (parent.empty() || path == parent) return fail("{} has no parent directory", path);
  TRY(corvel::make_directories(parent).context("mkdir {}", parent));
  // The umask must not apply: under 077 a wanted 0644 would land as 0600, and each later plan
  // would find the mode changed again.
  return corvel::write_atomic(path, bytes, mode, corvel::Umask::Ignored)
      .context("writing {}", path);
}

Result<> RealHost::file_remove(const Path& path) const {
  if (!file_exists(path)) return {};
  // `unlink` removes a link itself, not the file it points to.
  if (::unlink(path.c_str()) != 0) return os_error(fmt::format("removing {}", path));
  return {};
}

Result<bool> RealHost::dir_exists(const Path& path) const {
  struct stat info;
  // `lstat` does not follow links, so a link to a directory is refused below as not being one.
  // Only a missing path answers false; other errors fail.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return os_error(fmt::format("stat {}", path));
  }
  if (!S_ISDIR(info.st_mode)) return fail("{} exists but is not a directory", path);
  return true;
}

Result<> RealHost::dir_remove(const Path& path, bool recursive) const {
  if (!recursive) {
    // `rmdir` refuses a directory that still holds something, so contents are lost only when
    // `recursive` is set.
    if (::rmdir(path.c_str()) != 0) return os_error(fmt::format("removing {}", path));
    return {};
  }
  std::error_code error;
  // `remove_all` reports no error for a missing path and would delete a plain file, so both are
  // turned away first. `symlink_status` does not follow links, which turns away a link to a
  // directory too.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
    return corvel::Error::of(corvel::OsError{ENOENT})
        .context(fmt::format("recursively removing {}", path));
  std::filesystem::remove_all(path, error);
  if (error)
    return corvel::Error::of(corvel::OsError{error.value()})
        .context(fmt::format("recursively removing {}", path));
  return {};
}

Result<bool> RealHost::dir_remove_if_empty(const Path& path) const {
  // Trying the removal outright leaves no gap between an emptiness check and the removal in which
  // a file could appear.
  if (::rmdir(path.c_str()) == 0) return true;
  // POSIX lets a system report a directory that is not empty with either EEXIST or ENOTEMPTY.
  if (errno == ENOENT || errno == EEXIST || errno == ENOTEMPTY) return false;
  return os_error(fmt::format("rmdir {}", path));
}

}  // namespace host_resources::resources
