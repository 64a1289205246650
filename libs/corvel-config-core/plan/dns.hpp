// The part of a plan about external DNS. Every default is applied, so that nothing is derived
// again when the plan is carried out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/answers/dns.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

struct NameserverAllocation {
  std::string label;
  std::string fqdn;
  std::string address;
  CORVEL_DESCRIBED;
};

struct AcmePlan {
  bool enabled = false;
  AcmeDirectory directory;
  std::optional<std::string> contact;
  CORVEL_DESCRIBED;
};

struct DnsProviderPlan {
  DnsProviderKind kind = DnsProviderKind::Unknown;
  std::string zone;
  std::string challenge_fqdn;
  std::string credential;  ///< The name under which the token is filed, never the token.
  CORVEL_DESCRIBED;
};

struct DnsPlan {
  std::string domain;
  std::optional<std::string> parent_zone;
  std::vector<NameserverAllocation> nameservers;
  std::optional<std::string> external_network;
  std::optional<std::string> dnsedge0_admin_address;
  std::optional<AcmePlan> acme;
  std::optional<DnsProviderPlan> provider;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
