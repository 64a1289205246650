// Where the control plane is, and the credential to present there.
//
// The options win over the environment, and the environment over config.json. When none of them is
// named outright, a host that runs the control plane is reached through its socket, with no
// credential. Resolving sends no request, except to refresh a stored token.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/secret.hpp"
#include "corvel-cli-core/bearer.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/connection_options.hpp"
#include "corveladm/session/local_socket.hpp"

namespace corvel::dorvad {
class DorvadClient;
}

namespace corveladm {

struct Config;
struct Connected;

class Session {
 public:
  /// The relay if nothing is named and the daemon is here, or else `resolve_remote`.
  static Result<Session> resolve(const ConnectionOptions& options);

  /// Never the relay, so the session has a token.
  static Result<Session> resolve_remote(const ConnectionOptions& options);

  /// The relay, if the daemon answers on this host.
  static std::optional<Session> local();

  /// As `resolve`, but no credential is needed or carried.
  static Result<Session> anonymous(const ConnectionOptions& options);

  /// A session at `base_url` that presents `token`, found by other means than the options.
  static Session with_token(std::string base_url, Secret token);

  static Result<Connected> connect(const ConnectionOptions& options);

  const std::string& base_url() const { return base_url_; }
  const std::optional<Secret>& token() const { return token_; }
  bool is_local() const { return forwarder_.has_value(); }

  /// The client must not outlive the session, which holds the relay.
  Result<Client> client() const;
  Result<Connected> into_connected() &&;

  /// The storage daemon's admin API lies under the same endpoint, but not behind the relay.
  Result<dorvad::DorvadClient> dorvad_client() const;

 private:
  Session(std::string base_url, std::optional<Secret> token,
          std::optional<local_socket::Forwarder> forwarder = std::nullopt);

  std::string base_url_;
  std::optional<Secret> token_;
  std::optional<local_socket::Forwarder> forwarder_;
};

/// A client together with the session that keeps its way open.
struct Connected {
  Client client;
  Session session;
};

/// --endpoint, or else CORVELADM_ENDPOINT.
std::optional<std::string> explicit_endpoint(const ConnectionOptions& options);

/// Refuses an endpoint that no request could reach as meant: one that is no http or https URL, or
/// that holds white space, a query or a fragment, which would end up inside every request's path.
Result<> check_endpoint(std::string_view endpoint);

/// That, or else the endpoint of config.json; checked.
Result<std::string> remote_endpoint(const ConnectionOptions& options,
                                    const std::optional<Config>& config);

/// --api-key, or else CORVELADM_API_KEY, or else CORVELADM_ACCESS_TOKEN.
std::optional<Secret> explicit_credential(const ConnectionOptions& options);

Result<Client> bearer_client(std::string base_url, const std::optional<Secret>& token);
Client anonymous_client(std::string base_url);

}  // namespace corveladm
