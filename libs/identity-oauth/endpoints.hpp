// Where a realm answers. The URLs follow from its issuer, so no discovery document is fetched.
#pragma once

#include <string>
#include <string_view>

namespace corvel::oauth {

struct OidcEndpoints {
  /// Without any final slash.
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::string device_authorization_endpoint;
  std::string userinfo_endpoint;
  std::string jwks_uri;

  static OidcEndpoints from_issuer(std::string_view issuer);
};

}  // namespace corvel::oauth
