// DNS-01 through version 5 of the Gandi LiveDNS API.
//
// `present` reads a record set and then replaces it, unconditionally: of two calls for one name at
// the same time, the later write wins.
#pragma once

#include <string>
#include <string_view>

#include "dns-provider/http.hpp"
#include "dns-provider/provider.hpp"

namespace corvel::dns {

class GandiLiveDnsProvider final : public Dns01Provider {
 public:
  static Result<GandiLiveDnsProvider> new_(std::string_view zone, const SecretString& token);
  static Result<GandiLiveDnsProvider> with_origin(std::string_view zone, const SecretString& token,
                                                  std::string_view origin);

  Result<> preflight() const override;
  Result<> present(std::string_view name, const std::vector<std::string>& values) const override;
  Result<> cleanup(std::string_view name) const override;
  Result<std::vector<std::string>> nameservers() const override;

  /// Fails for a name outside the zone.
  Result<http::Url> txt_rrset_url(std::string_view name) const;

 private:
  GandiLiveDnsProvider(std::string zone, ProviderHttpClient http)
      : zone_(std::move(zone)), http_(std::move(http)) {}

  std::string zone_;
  ProviderHttpClient http_;
};

/// The value as a zone file writes it: in double quotes, with backslash escapes.
std::string quote_txt(std::string_view value);

}  // namespace corvel::dns
