// The record of an unfinished rotation of the admin console's secret.
//
// Until the secret has reached every zone it exists nowhere else, since the identity service keeps
// only its hash. So this file is written before anything changes, and holds all that is needed to
// finish.
#pragma once

#include "corvel-base/file.hpp"
#include "corveladm/identity/directory.hpp"

namespace corveladm::commands::sso {

inline constexpr std::string_view CONSOLE_CLIENT_ID = "corvel-admin";

struct Recovery {
  Uuid realm;
  Uuid client;  ///< The row id.
  std::string client_id;
  uint64_t from_generation = 0;
  std::optional<uint32_t> overlap_secs;
  bool replace_pending = false;
  Secret secret;
  Time created_at;

  /// The rollout that a run left running, and the zones that it was started for.
  std::optional<Uuid> operation_id;
  std::vector<Uuid> operation_zones;

  /// Nothing is rotated: the secret is the current one already, at `from_generation`.
  bool deliver_only = false;

  Rotation request() const { return {secret, from_generation, overlap_secs, replace_pending}; }
  CORVEL_DESCRIBED;
};

Result<Path> rotations_dir();

/// Makes the directory private, and gives the path of a new file in it.
Result<Path> write_recovery(const Path& directory, const Recovery& record);
Result<Recovery> read_recovery(const Path& path);
Result<> rewrite_recovery(const Path& path, const Recovery& record);

}  // namespace corveladm::commands::sso
