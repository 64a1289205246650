/*
 * Words the library's errors and builds them. `invalid_configuration` is the short way to the
 * commonest kind.
 */
#include "dns-provider/provider.hpp"

#include <utility>

namespace corvel::dns {

std::string ProviderError::message() const {
  // Three kinds show their detail; the other three drop it, so a detail given to them is not seen
  // in the message.
  switch (kind) {
    case Kind::InvalidConfiguration:
      return "invalid DNS provider configuration: " + detail;
    case Kind::AuthenticationFailed:
      return "DNS provider authentication failed";
    case Kind::AuthorizationFailed:
      return "DNS provider authorization failed";
    case Kind::RateLimited:
      return "DNS provider rate limited the operation";
    case Kind::InvalidResponse:
      return "DNS provider returned an invalid response: " + detail;
    case Kind::Transient:
      return "transient DNS provider failure: " + detail;
  }
  // Reached only if `kind` holds no named value, which is undefined behaviour. A new kind needs
  // its own case above.
  std::unreachable();
}

Error provider_error(ProviderError::Kind kind, std::string detail) {
  return Error::of(ProviderError{kind, std::move(detail)});
}

Error invalid_configuration(std::string detail) {
  return provider_error(ProviderError::Kind::InvalidConfiguration, std::move(detail));
}

}  // namespace corvel::dns
