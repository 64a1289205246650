/*
 * Decides the issuer and admin URLs from the plan and the DNS block, probes the service's health,
 * and words the closing lines about its root password. The URL choice and the health check test
 * the same ACME condition, so the probe uses TLS exactly when the issuer is secure. They must
 * change together.
 */
#include "corveladm/setup/identity_urls.hpp"

#include "corveladm/setup/corveld_zone.hpp"
#include "host-resources/http.hpp"

namespace corveladm::setup {
namespace {

IdentityUrls plaintext(std::string_view issuer_host, std::string_view admin_host) {
  return {.issuer = fmt::format("http://{}:8090", issuer_host),
          .admin_public_url = fmt::format("http://{}:8081", admin_host)};
}

Error refused(std::string_view why, std::string_view more) {
  return fail(
      "{}{}. Declare a `dns` block with `acme` in the answers document, or pass --insecure-issuer "
      "to accept a plaintext issuer on a throwaway lab. Password login is unaffected either way.",
      why, more);
}

}  // namespace

std::string IdentityUrls::issuer_base() const {
  return secure ? fmt::format("https://{}", issuer) : issuer;
}

Result<IdentityUrls> identity_urls(const Plan& plan, const DnsGenesis* dns) {
  // The order of the cases matters: ACME comes first and wins even when the plan also has a
  // console name or accepts a plaintext issuer.
  if (dns && dns->dns.acme && dns->dns.acme->enabled) {
    const auto& zone = dns->dns.domain;
    return IdentityUrls{.secure = true,
                        .issuer = fmt::format("auth.{}", zone),
                        .admin_public_url = fmt::format("https://{}:9443", zone)};
  }
  // A single node with a console name gets plaintext URLs without needing insecure_issuer.
  if (plan.single_node && plan.console_name)
    return plaintext(*plan.console_name, *plan.console_name);
  if (dns) {
    if (plan.insecure_issuer)
      return plaintext(fmt::format("auth.{}", dns->dns.domain), dns->dns.domain);
    return refused(
        "the answers `dns` block does not enable ACME, so duzazadov has no certificate to serve",
        "");
  }
  if (plan.insecure_issuer) {
    const auto& founder = plan.corveld_admin_ip ? *plan.corveld_admin_ip : plan.corveld_ip;
    return plaintext(founder, founder);
  }
  const bool pivots = plan.fdb_ip.find(',') == std::string::npos && !plan.single_node;
  return refused(
      "this bring-up declares no DNS, so the issuer can only name the founder's own address",
      pivots ? ", and the founder pivot destroys that address, taking SSO with it for good" : "");
}

// An unknown password leads to the reset command, whatever the handoff says. A known one is
// exposed only on a terminal; elsewhere the line names the handoff file, or gives the reset
// command when none was kept.
std::vector<std::string> sso_credential_lines(const std::optional<Secret>& password,
                                              const std::optional<std::string>& handoff,
                                              bool terminal, const Uuid& zone) {
  const auto reset = fmt::format(
      "reset it: zlogin {} then run: /opt/corvel/duzazadov/bin/duzazadov reset-root-password "
      "--config /data/etc/duzazadov/config.toml",
      zone);
  if (!password) return {fmt::format("  sso root pw    not recoverable from logs; {}", reset)};
  if (terminal) {
    std::vector<std::string> lines{fmt::format(
        "  sso root pw    {}   (duzazadov root; one-time: root chooses its own at the first "
        "sign-in, before it expires, 7 days by default)",
        password->expose())};
    if (handoff) lines.push_back(fmt::format("  sso handoff    preserved at {}", *handoff));
    return lines;
  }
  if (handoff)
    return {fmt::format("  sso root pw    kept at {} (root only; printed only to a terminal)",
                        *handoff)};
  return {fmt::format("  sso root pw    not printed off a terminal and not kept; {}", reset)};
}

bool duzazadov_healthy(std::string_view host, const DnsGenesis* dns) {
  if (dns && dns->dns.acme && dns->dns.acme->enabled) {
    const auto name = fmt::format("auth.{}", dns->dns.domain);
    // The URL carries the name the issuer uses, while `host` with port 443 is handed over
    // separately, so the probe can aim at one given host.
    const auto client = dc_tls_client(*dns, name, fmt::format("{}:443", host));
    if (!client) return false;
    const auto reply = client->get(fmt::format("https://{}/healthz", name));
    return reply && reply->is_success();
  }
  return host_resources::http::http_get(fmt::format("http://{}:8090/healthz", host)).has_value();
}

}  // namespace corveladm::setup
