// Publishing the TXT records of ACME DNS-01 challenges at an outside DNS provider.
//
// A provider does not change after it is made, and any number of threads may use it at once. Every
// failure in this library is a `ProviderError` with nothing below it; none shows the token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::dns {

struct ProviderError {
  enum class Kind {
    InvalidConfiguration,
    AuthenticationFailed,
    AuthorizationFailed,
    RateLimited,
    InvalidResponse,
    Transient,
  };

  Kind kind;
  std::string detail;

  std::string message() const;
};

Error provider_error(ProviderError::Kind kind, std::string detail = "");
Error invalid_configuration(std::string detail);

class Dns01Provider {
 public:
  virtual ~Dns01Provider() = default;

  /// Proves that the token works for the zone, and changes nothing.
  virtual Result<> preflight() const = 0;

  /// Makes the TXT records at `name` exactly these values, of which there is at least one.
  virtual Result<> present(std::string_view name, const std::vector<std::string>& values) const = 0;

  /// Removes every TXT record at `name`.
  virtual Result<> cleanup(std::string_view name) const = 0;

  /// The zone's name servers, as the provider lists them.
  virtual Result<std::vector<std::string>> nameservers() const = 0;
};

}  // namespace corvel::dns
