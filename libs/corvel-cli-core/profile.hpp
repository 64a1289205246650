// A tool's named profiles, each one JSON document with an endpoint, tokens and a project.
//
//   <base>/config.json                  the profile "default"
//   <base>/profiles/<name>/config.json  every other profile
//   <base>/profile                      the name of the selected profile, unless it is "default"
//
// Nothing is cached: every call reads the environment and the files afresh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-cli-core/app.hpp"
#include "corvel-cli-core/token_provider.hpp"

namespace corvel::cli::profile {

struct Tokens {
  TokenProvider provider;
  Secret access_token;
  Secret refresh_token;
  Time access_expires_at;
  Time refresh_expires_at;
  std::optional<std::string> scope;
  CORVEL_DESCRIBED;
};

struct Config {
  std::string endpoint;
  std::optional<Tokens> tokens;
  std::optional<Uuid> project;
  std::optional<std::string> project_name;
  std::optional<std::string> sso_issuer;

  static Result<Path> base_dir(const App& app) { return app.config_dir(); }

  /// The profile in force: that of `set_profile`, of `<prefix>_PROFILE`, the stored one, "default".
  static Result<std::string> current_profile(const App& app);

  /// The stored selection, unchecked.
  static Result<std::optional<std::string>> stored_profile(const App& app);

  /// Stores the selection, whether or not the profile has a document.
  static Result<> use_profile(const App& app, std::string_view name);

  static Result<Path> path_of(const App& app, std::string_view name);
  static Result<Path> path(const App& app);

  /// The profiles that have a document: "default" first, then in byte order.
  static Result<std::vector<std::string>> profiles(const App& app);

  /// These three act on the profile in force at the time of the call. A saved document replaces the
  /// old one in one step, and only its owner can read it.
  static Result<std::optional<Config>> load(const App& app);
  Result<> save(const App& app) const;
  static Result<> remove(const App& app);

  CORVEL_DESCRIBED;
};

Result<> check_profile_name(std::string_view name);

/// Overrides the variable and the stored selection for this process. Only the first call counts,
/// even when it names no profile.
void set_profile(std::optional<std::string> name);

}  // namespace corvel::cli::profile
