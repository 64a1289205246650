// A configuration may name Cloudflare, but the system cannot use it yet: every operation fails,
// says so, and sends nothing.
#pragma once

#include <string>
#include <utility>

#include "dns-provider/provider.hpp"
#include "dns-provider/secret_string.hpp"

namespace corvel::dns {

class CloudflareProvider final : public Dns01Provider {
 public:
  CloudflareProvider(std::string zone, SecretString token)
      : zone_(std::move(zone)), token_(std::move(token)) {}

  Result<> preflight() const override { return unavailable(); }
  Result<> present(std::string_view, const std::vector<std::string>&) const override {
    return unavailable();
  }
  Result<> cleanup(std::string_view) const override { return unavailable(); }
  Result<std::vector<std::string>> nameservers() const override { return unavailable(); }

 private:
  static Error unavailable() {
    return invalid_configuration("the Cloudflare DNS-01 provider is not implemented yet");
  }

  std::string zone_;
  SecretString token_;
};

}  // namespace corvel::dns
