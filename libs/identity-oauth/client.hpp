// The relying party of one realm: the refresh grant and the device grant (RFC 8628).
//
//   const auto realm = OAuthClient::from_issuer_with_client(issuer, transport);
//   auto grant = TRY(realm.start_device_authorization("corveladm", "openid"));
//   ... show grant.user_code ...
//   auto tokens = TRY(realm.wait_for_device_token(grant.device_code, "corveladm",
//                                                 DevicePollPolicy::from_grant(grant)));
//
// A failed request carries an `OAuthError` and is not repeated. Trust, proxies and time-outs are
// those of the caller's HTTP client. Copies share its connections.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/clock.hpp"
#include "corvel-http/client.hpp"
#include "identity-oauth/device_poll.hpp"
#include "identity-oauth/endpoints.hpp"
#include "identity-oauth/error.hpp"
#include "identity-oauth/grants.hpp"

namespace corvel::oauth {

class OAuthClient {
 public:
  static OAuthClient from_issuer_with_client(std::string_view issuer, http::Client transport);

  /// A copy whose requests say that they are made on behalf of `address`.
  OAuthClient forwarded_for(const IpAddr& address) const;

  const OidcEndpoints& endpoints() const { return endpoints_; }

  /// A POST of the form, not yet sent.
  http::Request post(std::string url, const http::FormPairs& form) const;

  Result<TokenGrantResponse> refresh_grant(const Secret& refresh_token, std::string_view client_id,
                                           const std::optional<Secret>& client_secret = {}) const;

  Result<DeviceAuthorizationResponse> start_device_authorization(
      std::string_view client_id, std::string_view scope,
      const std::optional<Secret>& client_secret = {}) const;

  /// Asks once whether the user has decided. `limit` can only shorten the transport's time-out.
  Result<TokenGrantResponse> poll_device_token(const Secret& device_code,
                                               std::string_view client_id,
                                               std::optional<Duration> limit = {}) const;

  /// Polls until the user has decided or the code has run out. A refusal by the user and an expiry
  /// carry a `DevicePollError`; every other failure is that of the poll which met it.
  Result<TokenGrantResponse> wait_for_device_token(const Secret& device_code,
                                                   std::string_view client_id,
                                                   const DevicePollPolicy& policy,
                                                   Clock& clock = system_clock()) const;

 private:
  OAuthClient(OidcEndpoints endpoints, http::Client transport);

  Result<http::Response> send(http::Request request) const;

  OidcEndpoints endpoints_;
  http::Client transport_;
  std::optional<IpAddr> forwarded_for_;
};

}  // namespace corvel::oauth
