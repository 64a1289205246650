// The root-credential handoff file: how the first administrator's one-time password passes from
// genesis to the host's root user, and from there to the installer. Five lines of text, owner-only
// from birth and replaced as a whole:
//
//   # <label> bootstrap root credential
//   # Volatile Vesprix GZ handoff: move to approved secret storage, then remove.
//   endpoint=<admin API URL>
//   username=root
//   password=<one-time password>
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/secret.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

inline constexpr std::string_view ROOT_PASSWORD_HANDOFF = "/root/corvel-root-password";
inline constexpr std::string_view SSO_ROOT_PASSWORD_HANDOFF = "/root/corvel-sso-root-password";
inline constexpr std::string_view CORVELD_HANDOFF_LABEL = "corveld";
inline constexpr std::string_view SSO_HANDOFF_LABEL = "duzazadov (sso)";

struct RootCredential {
  std::string username;
  Secret password;
};

/// Replaces the file at `path` in one step, through a temporary sibling that is owner-only from
/// birth and never a link followed.
Result<> write_root_password_handoff(const Path& path, std::string_view label,
                                     std::string_view endpoint, const Secret& password);

Result<RootCredential> read_root_password_handoff(const Path& path);
Result<RootCredential> parse_root_password_handoff(std::string_view text);

/// The value of the first line that begins with "<key>="; an empty value is none.
std::optional<std::string> handoff_field(std::string_view text, std::string_view key);

enum class Repointed { Unchanged, Changed };

/// Points the corveld handoff at a new endpoint, keeping its password.
Result<Repointed> repoint_root_password_handoff(const Path& path, std::string_view endpoint);

}  // namespace corveladm::setup
