// Putting a candidate build in the place of the installed program, and the previous one back.
//
// The install folder holds `corveladm`, the build that the last swap or rollback replaced as
// `corveladm.prev`; every swap and rollback does its file work under a lock on the folder itself.
// A program is under the name `corveladm` at every moment: the replaced build is linked to
// `corveladm.prev` before the candidate is renamed over it.
#pragma once

#include <optional>

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// How a candidate is checked against the running control plane before it is swapped in.
struct Guard {
  enum class Mode {
    /// The candidate is not even run.
    Skip,
    /// A candidate that corveld may not serve is refused, or swapped with a warning under force.
    Enforce,
    /// Such a candidate is left for later, and nothing changes.
    Defer,
  };
  Mode mode = Mode::Skip;
  std::optional<Client> client;
  bool force = false;

  static Guard skip() { return {}; }
  static Guard enforce(Client client, bool force) {
    return {Mode::Enforce, std::move(client), force};
  }
  static Guard defer(Client client) { return {Mode::Defer, std::move(client), false}; }
};

enum class Outcome { UpToDate, Swapped, Deferred };

/// How the names of the folders in which a self-update downloads and unpacks a build begin.
inline constexpr std::string_view UPDATE_WORK_FOLDER = "corveladm-update-";

/// Unpacks the tarball, asks the guard, and swaps its `corveladm` in under the lock.
Result<Outcome> extract_and_swap(const Path& tarball, const Path& install_dir, const Guard& guard);

/// Removes the `corveladm.new` that a killed swap left, under the lock; takes no lock when there
/// is none.
Result<> clear_leftovers(const Path& install_dir);

/// Exchanges `corveladm` and `corveladm.prev`, under the lock.
Result<> rollback(const std::optional<Path>& install_dir);

}  // namespace corveladm::release
