/*
 * Derives a realm's endpoint URLs by appending fixed paths to its issuer, with no request made.
 */
#include "identity-oauth/endpoints.hpp"

#include "corvel-base/text.hpp"

namespace corvel::oauth {

OidcEndpoints OidcEndpoints::from_issuer(std::string_view issuer) {
  // Keeps the joined URLs free of a double slash: "/r/" leads to "/r/protocol", not
  // "/r//protocol".
  const std::string base(trim_end(issuer, '/'));
  return {
      .issuer = base,
      .authorization_endpoint = base + "/protocol/openid-connect/auth",
      .token_endpoint = base + "/protocol/openid-connect/token",
      .device_authorization_endpoint = base + "/protocol/openid-connect/device_authorization",
      .userinfo_endpoint = base + "/protocol/openid-connect/userinfo",
      .jwks_uri = base + "/jwks",
  };
}

}  // namespace corvel::oauth
