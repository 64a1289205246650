/*
 * Builds the URLs and host names for contacting the daemon. Each builder branches on `domain`,
 * which `from_plan` sets: with it the name is used over TLS, without it the bare address.
 */
#include "corveld-store/infra/endpoints.hpp"

#include <fmt/format.h>

namespace corvel::store {

EndpointPlan EndpointPlan::from_plan(const config::Plan& plan) {
  // Both optional levels are tested before `enabled` is read; a plan lacking either one yields no
  // domain.
  if (plan.dns && plan.dns->acme && plan.dns->acme->enabled) return {plan.dns->domain};
  return {};
}

std::string EndpointPlan::corveld_service_url(const Ipv4Addr& address) const {
  return corveld_instance_url("corveld", address);
}

std::string EndpointPlan::corveld_instance_url(std::string_view host_label,
                                               const Ipv4Addr& address) const {
  if (!domain) return plaintext_url(address);
  return fmt::format("https://{}.{}:{}", host_label, *domain, CORVELD_TLS_PORT);
}

std::string EndpointPlan::corveld_instance_host(std::string_view host_label,
                                                const Ipv4Addr& address) const {
  if (!domain) return address.to_string();
  return fmt::format("{}.{}", host_label, *domain);
}

std::string plaintext_url(const Ipv4Addr& address) {
  return fmt::format("http://{}:{}", address.to_string(), CORVELD_PLAIN_PORT);
}

}  // namespace corvel::store
