// External DNS and certificates. Without this section the feature is inert; with it, what it asks
// for is required of the bring-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

/// One of two names, or any other text taken as a directory URL. Staging is the default because
/// repeated bring-ups would hit the production directory's duplicate-certificate limit.
struct AcmeDirectory {
  static constexpr std::string_view PRODUCTION = "letsencrypt";
  static constexpr std::string_view STAGING = "letsencrypt-staging";

  std::string text{STAGING};

  static Result<AcmeDirectory> parse(std::string_view text);
  std::string to_string() const { return text; }
  bool is_url() const { return text != PRODUCTION && text != STAGING; }

  CORVEL_DESCRIBED;
};

struct AcmeSection {
  bool enabled = false;
  AcmeDirectory directory;
  std::optional<std::string> contact;
  CORVEL_DESCRIBED;
};

enum class DnsProviderKind { GandiLivedns, Cloudflare, Unknown };
CORVEL_DESCRIBED_ENUM(DnsProviderKind);

struct DnsProviderSection {
  DnsProviderKind kind = DnsProviderKind::Unknown;
  std::optional<std::string> zone;
  std::optional<std::string> credential;
  CORVEL_DESCRIBED;
};

std::vector<std::string> default_nameservers();

struct DnsSection {
  std::optional<std::string> domain;
  std::vector<std::string> nameservers = default_nameservers();
  std::optional<AcmeSection> acme;
  std::optional<DnsProviderSection> provider;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
