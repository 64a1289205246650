// The client of the object-storage daemon's admin API. Each request is sent once, follows no
// redirect and has 30 seconds in all. Copies share their connections and may be used from any
// number of threads. Every failure carries a `DorvadClientError`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/secret.hpp"
#include "corvel-http/client.hpp"
#include "corvel-record/value.hpp"
#include "dorvad-client/error.hpp"
#include "dorvad-client/types.hpp"

namespace corvel::dorva {
class CapabilitySigner;
}

namespace corvel::dorvad {

inline constexpr size_t MAX_RESPONSE_BYTES = 16 << 20;

/// What it takes to send a freshly minted capability token beside the bearer token.
struct CapTokenAuth {
  std::string issuer_key_id;
  std::shared_ptr<const dorva::CapabilitySigner> signer;
  uint16_t region = 0;

  /// Never shows the signer.
  std::string to_string() const;
};

/// The workspace that a user belongs to, if any. An empty name is not the same as none.
using WorkspaceQ = std::optional<std::string>;

class DorvadClient {
 public:
  using Segments = std::vector<std::string>;

  /// Trusts the system's roots and the data center's anchors.
  static Result<DorvadClient> new_(std::string_view base_url, std::string bearer);
  static Result<DorvadClient> with_http(std::string_view base_url, std::string bearer,
                                        http::Client http);
  DorvadClient with_cap_auth(CapTokenAuth cap_auth) &&;

  Result<record::Value> get_user_policy(const std::string& user, const std::string& policy,
                                        const WorkspaceQ& workspace) const;
  Result<> put_user_policy(const std::string& user, const std::string& policy,
                           const record::Value& document, const WorkspaceQ& workspace) const;
  Result<std::vector<std::string>> list_user_policies(const std::string& user,
                                                      const WorkspaceQ& workspace) const;
  Result<> delete_user_policy(const std::string& user, const std::string& policy,
                              const WorkspaceQ& workspace) const;

  Result<AccessKey> create_scoped_access_key(const std::string& user,
                                             const ScopedAccessKeyRequest& body,
                                             const WorkspaceQ& workspace) const;

  Result<Workspace> get_workspace_quota(const std::string& workspace) const;
  Result<Workspace> put_workspace_quota(const std::string& workspace,
                                        const WorkspaceQuotaRequest& body) const;

  /// An authorised request under "admin/v1". No segment can lead elsewhere: each is escaped, and
  /// one that is empty, "." or ".." is refused.
  Result<http::Request> request(http::Method method, const Segments& segments,
                                const WorkspaceQ& workspace = {}) const;

  /// A request for a path from the root of the base URL, with the bearer token alone.
  Result<http::Request> root_request(http::Method method, std::string_view path) const;

  /// Sends the request and decodes the reply.
  template <class T>
  Result<T> into_json(http::Request request) const {
    T reply{};
    TRY(read_reply(std::move(request), reply));
    return Result<T>(std::in_place, std::move(reply));
  }

  /// Sends the request. The body of a successful reply is not read.
  Result<> into_unit(http::Request request) const;

  /// Never shows the token.
  std::string to_string() const;

 private:
  DorvadClient(http::Url base, Secret bearer, http::Client http);

  http::Request authorised(http::Method method, const http::Url& url) const;
  Result<http::Response> send(http::Request request) const;
  Result<> read_reply(http::Request request, record::AnyOut out) const;

  http::Url base_;
  Secret bearer_;
  std::optional<CapTokenAuth> cap_auth_;
  http::Client http_;
};

/// The whole body, unless it is declared or found to be over `MAX_RESPONSE_BYTES`.
Result<std::string> read_capped(http::Response& reply);

}  // namespace corvel::dorvad
