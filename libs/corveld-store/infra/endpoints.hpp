// Where the control-plane daemon is reached: over TLS by name when the data center's DNS domain
// has ACME certificates, else over plain HTTP by address. URLs carry scheme, host and port only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::store {

inline constexpr uint16_t CORVELD_TLS_PORT = 8443;
inline constexpr uint16_t CORVELD_PLAIN_PORT = 8080;

struct EndpointPlan {
  std::optional<std::string> domain;  ///< Present when corveld is reached by name over TLS.

  /// The domain of a plan whose DNS section has ACME enabled.
  static EndpointPlan from_plan(const config::Plan& plan);

  std::string corveld_service_url(const Ipv4Addr& address) const;
  std::string corveld_instance_url(std::string_view host_label, const Ipv4Addr& address) const;
  std::string corveld_instance_host(std::string_view host_label, const Ipv4Addr& address) const;
};

/// The plain URL, whatever the plan.
std::string plaintext_url(const Ipv4Addr& address);

}  // namespace corvel::store
