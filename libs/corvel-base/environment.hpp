// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace corvel {

/// The variable's value, which may be empty, or nothing when it is not set or not UTF-8.
std::optional<std::string> env_var(const char* name);

/// As `env_var`, but an empty value counts as not set.
std::optional<std::string> nonempty_env_var(const char* name);

/// $HOME, or else the home directory of the user's account.
std::optional<std::string> home_directory();

}  // namespace corvel
