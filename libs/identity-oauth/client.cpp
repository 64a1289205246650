/*
 * Turns each grant into a form POST, sends it and hands the reply to the decoders. Requests pass
 * through `post`, which adds the forwarding header, and then `send`, which wraps failures of the
 * HTTP client. A reply with an error status is still a response at that point, and decoding makes
 * it an `OAuthError`. Waiting for a device token repeats the single poll under the control of
 * `poll_until_decided`.
 */
#include "identity-oauth/client.hpp"

#include <algorithm>

#include "identity-oauth/decode.hpp"

namespace corvel::oauth {
namespace {

// Takes the form by value, so the caller's pairs stay without the secret. With no secret the field
// is left out, not sent empty.
http::FormPairs with_secret(http::FormPairs form, const std::optional<Secret>& client_secret) {
  if (client_secret) form.emplace_back("client_secret", client_secret->expose());
  return form;
}

}  // namespace

OAuthClient::OAuthClient(OidcEndpoints endpoints, http::Client transport)
    : endpoints_(std::move(endpoints)), transport_(std::move(transport)) {}

OAuthClient OAuthClient::from_issuer_with_client(std::string_view issuer, http::Client transport) {
  return {OidcEndpoints::from_issuer(issuer), std::move(transport)};
}

// The original keeps its own setting, and calling this on a copy replaces the address instead of
// adding a second one.
OAuthClient OAuthClient::forwarded_for(const IpAddr& address) const {
  OAuthClient copy = *this;
  copy.forwarded_for_ = address;
  return copy;
}

http::Request OAuthClient::post(std::string url, const http::FormPairs& form) const {
  http::Request request{.method = http::Method::Post, .url = std::move(url)};
  if (forwarded_for_) request.headers.add("x-forwarded-for", forwarded_for_->to_string());
  request.set_form(form);
  return request;
}

// Gives a request without a reply the same error type as a refusal, so callers look for
// `OAuthError` in both cases.
Result<http::Response> OAuthClient::send(http::Request request) const {
  auto response = transport_.send(std::move(request));
  if (!response) return transport_failure(response.error());
  return response;
}

Result<TokenGrantResponse> OAuthClient::refresh_grant(
    const Secret& refresh_token, std::string_view client_id,
    const std::optional<Secret>& client_secret) const {
  const http::FormPairs form{{"grant_type", "refresh_token"},
                             {"refresh_token", refresh_token.expose()},
                             {"client_id", std::string(client_id)}};
  // Kept in a named variable because the decoder takes the response by non-const reference.
  auto response = TRY(send(post(endpoints_.token_endpoint, with_secret(form, client_secret))));
  return decode_token_response(response);
}

Result<DeviceAuthorizationResponse> OAuthClient::start_device_authorization(
    std::string_view client_id, std::string_view scope,
    const std::optional<Secret>& client_secret) const {
  const http::FormPairs form{{"client_id", std::string(client_id)}, {"scope", std::string(scope)}};
  auto response =
      TRY(send(post(endpoints_.device_authorization_endpoint, with_secret(form, client_secret))));
  return decode_device_authorization(response);
}

Result<TokenGrantResponse> OAuthClient::poll_device_token(const Secret& device_code,
                                                          std::string_view client_id,
                                                          std::optional<Duration> limit) const {
  const http::FormPairs form{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                             {"device_code", device_code.expose()},
                             {"client_id", std::string(client_id)}};
  auto request = post(endpoints_.token_endpoint, form);
  // The shorter time wins: a limit of 8 s under a transport time-out of 30 s gives 8 s, and a
  // limit of 60 s gives 30 s. If the transport has no time-out, the limit itself applies.
  if (limit) request.timeout = std::min(*limit, transport_.options().timeout.value_or(*limit));

  auto response = TRY(send(std::move(request)));
  return decode_token_response(response);
}

Result<TokenGrantResponse> OAuthClient::wait_for_device_token(const Secret& device_code,
                                                              std::string_view client_id,
                                                              const DevicePollPolicy& policy,
                                                              Clock& clock) const {
  // The loop passes the time left in the code's life as `limit`, so no poll is allowed to run past
  // the expiry. Capturing by reference is sound because the loop finishes before this method
  // returns.
  return poll_until_decided(policy, clock, [&](Duration limit) {
    return poll_device_token(device_code, client_id, limit);
  });
}

}  // namespace corvel::oauth
