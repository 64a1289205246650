// Starting a sandbox zone's guest from a saved memory snapshot: the snapshot's host directory is
// mounted at /snap in the zone, and the argument file tells the VMM to restore from it. These
// plan the change and its undoing from the zone's export and argument file; applying the script
// fragment and writing the file are the caller's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvel-base/result.hpp"
#include "corveld-quarn/sandbox/args.hpp"

namespace corvel::quarn::sandbox {

inline constexpr size_t MAX_RESTORE_PATH_BYTES = 1024;

/// What the planner knows of one zone.
struct RestoreState {
  /// The value of the zone's bhyve-extra-opts attribute.
  std::optional<std::string> extra_opts;
  /// The host directory of the zone's file system at /snap: present while the zone restores.
  std::optional<std::string> restore_from;
  /// The zone's argument file; absent when it has none.
  std::optional<VmmArgs> args;

  RestoreState() = default;
  RestoreState(std::string_view export_text, std::optional<VmmArgs> args);

  bool restores() const;
};

/// The state that a zone's configuration export shows; no argument file.
RestoreState restore_state_from_export(std::string_view export_text);

/// The fragment and the argument file that make the zone restore from `path`: refused for a path
/// that is not plain, a zone without an argument file, a desktop zone, and a zone that already
/// restores from elsewhere. The fragment is empty when the zone already mounts `path`.
Result<std::pair<std::string, VmmArgs>> restore_zonecfg(const RestoreState& state,
                                                        std::string_view path);

/// The fragment and the argument file that make the zone boot fresh again; either is empty or
/// absent when that part needs no change.
std::pair<std::string, std::optional<VmmArgs>> unrestore_zonecfg(const RestoreState& state);

}  // namespace corvel::quarn::sandbox
