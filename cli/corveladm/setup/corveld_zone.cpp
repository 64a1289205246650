/*
 * Describes the zone that runs corveld and proves, once it runs, that it answers over verified
 * HTTPS. The spec starts from the shared base and gains resolvers, an optional second NIC and the
 * metadata that corveld reads at first boot. The TLS check takes the host from the endpoint,
 * builds a client that pins the public name to that address, and asks for the health path. One
 * staging test serves both the early refusal and the choice of trust anchors, so the two cannot
 * disagree about when staging roots matter.
 */
#include "corveladm/setup/corveld_zone.hpp"

#include <chrono>

#include "corvel-admin-client/client.hpp"
#include "corvel-base/address.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/setup/base_spec.hpp"
#include "corveladm/setup/pivot_addresses.hpp"
#include "corveladm/setup/storage_spec.hpp"
#include "corveld-store/infra/endpoints.hpp"
#include "corveld-store/infra/first_boot.hpp"

namespace corveladm::setup {
namespace {

using namespace std::chrono_literals;

constexpr Duration DC_TLS_TIMEOUT = 15s;

store::DuzazadovIssuer issuer_of(const IdentityUrls& urls) {
  if (urls.secure) return {store::DuzazadovIssuer::Https{.host = urls.issuer}};
  return {store::DuzazadovIssuer::Insecure{.url = urls.issuer}};
}

// Two failures are kept apart: the command could not be run in the zone, or it ran and exited with
// an error. With -s, svcadm waits for the service to reach the requested state before it returns.
Result<> svcadm(const SetupHost& host, const Uuid& zone, std::string_view verb) {
  const auto ran =
      TRY(zone_exec(host, zone, {"svcadm", std::string(verb), "-s", std::string(CORVELD_SERVICE)})
              .context("zlogin {} svcadm {} -s {}", zone, verb, CORVELD_SERVICE));
  if (!ran.status.success())
    return fail("zlogin {} svcadm {} -s {} exited {}", zone, verb, CORVELD_SERVICE,
                ran.status.to_string());
  return {};
}

}  // namespace

host_resources::resources::UnixHttp corveld_health_probe() {
  return {.socket = std::string(CORVELD_HEALTH_SOCKET), .path = std::string(CORVELD_HEALTH_PATH)};
}

store::InfraZoneSpec corveld_zone_spec(const Plan& plan, const corvel::channel::ImageEntry& image,
                                       std::string alias, std::string ip, std::string_view fdb,
                                       const std::optional<std::string>& admin_ip,
                                       const DnsGenesis* dns, const IdentityUrls& urls) {
  auto spec = base_spec(plan, store::InfraZoneKind::Corveld, std::move(alias), image, std::move(ip),
                        plan.corveld_memory_gb, plan.corveld_disk_gb);
  // Without a DNS block the resolvers stay as the base spec set them.
  if (dns) spec.resolvers = dnsedge_first_resolvers(dns->admin_address, plan.resolver);

  // The base spec must already hold a NIC, since the first one is changed here. It gives up the
  // primary role to net1, so that the two do not both claim it. An absent admin_ip becomes "dhcp".
  if (plan.admin_nic_tag) {
    spec.nics.front().primary = false;
    spec.nics.push_back({.interface = "net1",
                         .nic_tag = *plan.admin_nic_tag,
                         .ip = admin_ip.value_or("dhcp"),
                         .netmask = plan.admin_netmask,
                         .gateway = plan.admin_gateway,
                         .primary = true});
  }

  spec.customer_metadata = store::corveld_first_boot_metadata({
      .issuer = issuer_of(urls),
      .fdb_cluster_secret = plan.fdb_cluster_secret,
      .fdb_cluster_peers = std::string(fdb),
      .duzazadov_admin_client_secret = plan.duzazadov_admin_client_secret,
      .admin_public_url = urls.admin_public_url,
      .enable_mdns = plan.single_node,
  });
  return spec;
}

// A null `dns` or a DNS block without ACME counts as not staging, so callers may pass what they
// have. The directory must equal the staging text exactly.
bool acme_staging(const DnsGenesis* dns) {
  return dns && dns->dns.acme &&
         dns->dns.acme->directory.text == corvel::config::AcmeDirectory::STAGING;
}

// Takes the roots as an argument instead of reading them itself; it fails only when staging is
// asked for and `roots` is empty.
Result<> check_acme_staging_roots(const DnsGenesis* dns, std::string_view roots) {
  if (acme_staging(dns) && roots.empty())
    return fail(
        "the answers ask for certificates from {}, and this build carries no staging roots to "
        "verify them (CORVEL_ACME_STAGING_ROOTS); nothing was changed",
        corvel::config::AcmeDirectory::STAGING);
  return {};
}

Result<> restart_founder_corveld(const SetupHost& host,
                                 const host_resources::resources::Quarn& zones, const Uuid& zone) {
  println("  restarting corvel-corveld to load the DNS-01 configuration");
  // The disable must finish before the enable, or the running process could survive with its old
  // configuration. An error in either step returns at once, and the health wait starts only after
  // both succeed.
  TRY(svcadm(host, zone, "disable"));
  TRY(svcadm(host, zone, "enable"));
  return zones.zone_wait_ready(zone, corveld_health_probe())
      .context("corvel-corveld did not pass its health gate after the DNS-01 restart");
}

Result<http::Client> dc_tls_client(const DnsGenesis& dns, std::string_view name,
                                   std::string_view address) {
  const auto colon = address.rfind(':');
  auto ip = IpAddr::parse(address.substr(0, colon));
  // Without a colon the line above parses the whole text, so the missing port has to be tested
  // here as well as the address.
  if (colon == std::string_view::npos || !ip)
    return fail("invalid socket address syntax")
        .context(fmt::format("parse DC endpoint {}", address));

  auto roots = tls::build_root_cert_store_blocking();
  // Staging certificates do not chain to publicly trusted roots, so their anchors join the store
  // only when the DNS block asks for staging.
  if (acme_staging(&dns)) tls::add_anchors_pem(roots, acme_staging_roots());
  auto options = tls::bounded_client_options(
      {.timeout = DC_TLS_TIMEOUT, .origin = http::LimitOrigin::Fixed, .each_request_in_all = true},
      tls::client_config(std::move(roots)));
  // The certificate is still verified against `name`, while the connection goes to this address.
  // The check therefore works before the name resolves anywhere.
  options.pins = {{.host = std::string(name), .address = *ip}};
  return http::Client(std::move(options));
}

std::string endpoint_host(std::string_view endpoint) {
  while (endpoint.starts_with("http://")) endpoint.remove_prefix(7);
  return std::string(endpoint.substr(0, endpoint.find(':')));
}

Result<> verify_corveld_tls(std::string_view endpoint, const DnsGenesis& dns, bool force) {
  const auto host = endpoint_host(endpoint);
  const auto name = fmt::format("corveld.{}", dns.dns.domain);
  const auto url = fmt::format("https://{}:{}/v1/health", name, store::CORVELD_TLS_PORT);
  println("== TLS-at-birth verification: {} (via {}) ==", url, host);

  // The lambda gathers every failure, from a bad address through the handshake to an unsuccessful
  // status, into one result, so that `force` is decided in a single place below.
  auto verified = [&]() -> Result<> {
    const auto client =
        TRY(dc_tls_client(dns, name, fmt::format("{}:{}", host, store::CORVELD_TLS_PORT)));
    const auto reply =
        TRY(client.get(url, {{"api-version", std::string(corvel::admin::Client::API_VERSION)}})
                .context("TLS handshake / request to corveld1's HTTPS listener"));
    if (!reply.is_success())
      return fail("corveld1's HTTPS listener answered {} {}", reply.status(),
                  http::reason_phrase(reply.status()));
    return {};
  }();
  if (verified) {
    println("  ok    {} serves HTTPS with a DC-verified certificate", url);
    return {};
  }
  if (force) {
    println(
        "WARNING: --force-skip-cert-gate: corveld1's TLS-at-birth check failed ({}); continuing "
        "anyway",
        verified.error().joined());
    return {};
  }
  return std::move(verified).context(
      "corveld1 did not serve verifiable HTTPS at birth (the S5 milestone gate); inspect "
      "corvel-certs inside the zone (/data/corvel-certs.log) or pass --force-skip-cert-gate to "
      "proceed without it");
}

}  // namespace corveladm::setup
