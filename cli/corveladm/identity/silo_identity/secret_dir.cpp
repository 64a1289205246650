/*
 * Chooses, inspects and prepares the directory for a silo's secret files. choose works out the
 * path without creating it, and held_files tells which of the three files an earlier run left
 * there. make_ready must come before a file is written: it creates the directory, or puts an
 * existing one through check.
 */
#include "corveladm/identity/silo_identity/secret_dir.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "corvel-cli-core/work_dir.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/identity/state_path.hpp"

namespace corveladm::commands::sso {

CORVEL_RECORD(Files, FIELD(portal), FIELD(registrar), FIELD(entry));

// A given path wins and is used as it is, without the silo's id appended. The last choice sets
// in_user_state, which makes the report warn about a reboot.
Result<SecretDir> SecretDir::choose(const std::optional<Path>& given, Uuid silo) {
  if (given) return SecretDir{*given};

  const Path headnode = "/var/corveladm";
  if (::geteuid() == 0 || usable_dir(headnode))
    return SecretDir{headnode / "silo-identity" / silo.to_string()};
  return SecretDir{TRY(user_state_path("silo-identity")) / silo.to_string(), true};
}

Result<bool> SecretDir::holds(std::string_view name) const {
  const Path file = path / name;
  struct stat status;
  // lstat does not follow links, so even a dangling link counts as held. An error other than
  // ENOENT is passed on, as it does not show that the file is absent.
  if (::lstat(file.c_str(), &status) == 0) return true;
  if (errno == ENOENT) return false;
  return last_os_error().context(fmt::format(
      "check whether {} holds the silo's {}; name a directory you can read with --secret-dir", path,
      name));
}

Result<Files> SecretDir::held_files() const {
  return Files{TRY(holds(PORTAL_SECRET)), TRY(holds(REGISTRAR_SECRET)),
               TRY(holds(REGISTRAR_ENTRY))};
}

Result<> SecretDir::check() const {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    // A missing directory passes, because make_ready can still create it.
    if (errno == ENOENT) return {};
    return last_os_error().context(fmt::format("read {}", path));
  }

  if (!S_ISDIR(status.st_mode)) return fail("{} is not a directory", path);
  if (status.st_uid != ::geteuid())
    return fail("{} belongs to another user; name a directory of your own with --secret-dir", path);
  // Mode 0700 passes, while 0750 is refused for its group bits.
  if (status.st_mode & (S_IRWXG | S_IRWXO))
    return fail(
        "{} can be read or written by others, so it cannot hold secrets; name a new directory with "
        "--secret-dir, or one only you can read",
        path);
  return {};
}

Result<> SecretDir::make_ready() const {
  // The parent of "secrets/" would be "secrets" itself, which must not be made open to all.
  const Path parent = (path.has_filename() ? path : path.parent_path()).parent_path();
  TRY(make_directories(parent).context("create {}", parent));

  // Creating first and looking after EEXIST leaves no gap between a test and the creation.
  if (::mkdir(path.c_str(), OWNER_ONLY_DIRECTORY) == 0) return {};
  if (errno == EEXIST) return check();
  return last_os_error().context(fmt::format("create {}", path));
}

}  // namespace corveladm::commands::sso
