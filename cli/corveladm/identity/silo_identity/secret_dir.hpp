// The directory from which the operator delivers a silo's new secrets by hand. One that exists but
// is unfit to hold secrets is refused, never changed.
#pragma once

#include "corvel-base/file.hpp"
#include "corvel-record/described.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands::sso {

inline constexpr std::string_view PORTAL_SECRET = "portal.secret";
inline constexpr std::string_view REGISTRAR_SECRET = "registrar.secret";
inline constexpr std::string_view REGISTRAR_ENTRY = "registrar.entry";

/// Which of those three a directory holds.
struct Files {
  bool portal = false;
  bool registrar = false;
  bool entry = false;
  CORVEL_DESCRIBED;
};

struct SecretDir {
  Path path;
  bool in_user_state = false;  ///< On a global zone, that does not outlive a reboot.

  /// The one that was given, or else the silo's own.
  static Result<SecretDir> choose(const std::optional<Path>& given, Uuid silo);

  /// A link counts as held, even one that dangles.
  Result<bool> holds(std::string_view name) const;
  Result<Files> held_files() const;

  /// A directory that does not exist yet passes.
  Result<> check() const;
  Result<> make_ready() const;
};

}  // namespace corveladm::commands::sso
