// config.json, the operator's own file: the endpoint, the stored tokens and the scope defaults.
//
// It is readable by its owner alone and replaced in one step, so readers need no lock. Whoever
// changes it holds the lock from the reading to the saving; `Config::update` does that.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/secret.hpp"
#include "corvel-cli-core/locks.hpp"
#include "corvel-cli-core/token_provider.hpp"
#include "corveladm/names.hpp"

namespace corvel::admin {
struct TokenResponse;
}

namespace corveladm {

struct Tokens {
  TokenProvider provider;
  Secret access_token;
  Secret refresh_token;
  Time access_expires_at;
  Time refresh_expires_at;

  /// When this refresh token was last sent without an answer coming back; the server may have
  /// spent it all the same. Set before every send, and gone with the token once it is traded.
  std::optional<Time> refresh_sent_at;
  /// It was sent again after such a silence, once, which is all that it is ever sent again.
  bool refresh_resent = false;

  /// A pair that the control plane issued, checked as `checked` does.
  static Result<Tokens> from(const admin::TokenResponse& reply);

  /// The tokens, if every later command can send them: neither empty nor longer than 16 KiB, and
  /// in printable ASCII but for quotes and backslashes. A server's reply is refused otherwise,
  /// before it replaces anything that is stored.
  Result<Tokens> checked() &&;
  CORVEL_DESCRIBED;
};

/// What stands in for --silo, --tenant and --project.
struct ScopeDefaults {
  std::optional<Uuid> silo;
  std::optional<Uuid> tenant;
  std::optional<Uuid> project;

  /// Those of config.json; none when there is no file.
  static Result<ScopeDefaults> stored();

  bool is_empty() const { return !silo && !tenant && !project; }
  CORVEL_DESCRIBED;
};

/// The base URLs of the upstream image services.
struct LumvexSources {
  std::vector<std::string> sources = default_sources();

  static std::vector<std::string> default_sources();
  CORVEL_DESCRIBED;
};

struct Config;

/// A save of config.json that is known to be possible before the change that it records is made.
class PendingSave {
 public:
  Result<> commit(const Config& config) &&;
  /// Puts back a file as it was read.
  Result<> commit(std::string_view text) &&;

 private:
  friend struct Config;
  PendingSave(Path file, AtomicWrite write) : file_(std::move(file)), write_(std::move(write)) {}

  Path file_;
  AtomicWrite write_;
};

struct Config {
  std::string endpoint;
  std::optional<Tokens> tokens;
  std::optional<std::string> duzazadov_issuer;
  LumvexSources lumvex_sources;
  ScopeDefaults scope;
  bool mfa_available = false;  ///< The cluster offers second factors.

  static Result<Path> path();

  /// Gives nothing when there is no file.
  static Result<std::optional<Config>> load();
  /// The same as it is written.
  static Result<std::optional<std::string>> load_text();

  /// Saves what `change` makes of the configuration that is stored now, all under the lock.
  static Result<> update(const std::function<Result<Config>(std::optional<Config>)>& change);

  /// Succeeds when there is no file. Waits for a refresh under way, which would bring it back.
  static Result<> delete_();

  /// The steps of `update`, for a writer that words their failures itself or reads nothing. The
  /// lock is waited for no longer than the request time-out. A save replaces the file that
  /// config.json links to, if it is a link, and removes what killed saves left beside it.
  static Result<ConfigLock> lock();
  Result<> save(const ConfigLock& held) const;
  /// The first step of a save, with room for a file of `reserve` bytes.
  static Result<PendingSave> prepare_save(const ConfigLock& held, size_t reserve);

  static Result<std::string> first_lumvex_source();

  CORVEL_DESCRIBED;
};

/// Whether the stored configuration says so; false if it cannot be read. The commands about second
/// factors are `.hidden_unless(second_factors_offered)`.
bool second_factors_offered();

}  // namespace corveladm
