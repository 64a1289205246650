// The control-plane zone that runs corveld (and the identity service beside it), and the checks
// that a data center with a DNS zone serves verified TLS before it is handed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-channel/types.hpp"
#include "corvel-http/client.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/host.hpp"
#include "corveladm/setup/identity_urls.hpp"
#include "corveladm/setup/plan.hpp"
#include "corveld-store/infra/zone_spec.hpp"
#include "host-resources/resources/quarn.hpp"

namespace corveladm::setup {

inline constexpr std::string_view CORVELD_SERVICE = "svc:/site/corvel-corveld:default";
inline constexpr std::string_view CORVELD_HEALTH_SOCKET = "/data/run/corveld.sock";
inline constexpr std::string_view CORVELD_HEALTH_PATH = "/v1/health";

/// How a corveld zone tells that it is ready: its health over its socket.
host_resources::resources::UnixHttp corveld_health_probe();

/// What a corveld zone is made from: the founder's or the pivot's successor. `fdb` is the
/// plan's FoundationDB address or the successor's list of peers.
store::InfraZoneSpec corveld_zone_spec(const Plan& plan, const corvel::channel::ImageEntry& image,
                                       std::string alias, std::string ip, std::string_view fdb,
                                       const std::optional<std::string>& admin_ip,
                                       const DnsGenesis* dns, const IdentityUrls& urls);

/// Whether the DNS block asks for certificates from the ACME staging environment.
bool acme_staging(const DnsGenesis* dns);

/// Refuses a staging ACME directory in a build that carries no staging roots, before anything
/// changes: nothing could verify what such a data center serves.
Result<> check_acme_staging_roots(const DnsGenesis* dns, std::string_view roots);

/// Restarts the founder's corveld, so that it reads what was just configured, and waits for its
/// health again.
Result<> restart_founder_corveld(const SetupHost& host,
                                 const host_resources::resources::Quarn& zones, const Uuid& zone);

/// An HTTPS client that verifies `name` against the host's roots and the data center's anchors
/// (and the staging roots when the DNS block asks for them), while connecting to `address`
/// ("IP:PORT") whatever `name` resolves to.
Result<http::Client> dc_tls_client(const DnsGenesis& dns, std::string_view name,
                                   std::string_view address);

/// TLS at birth: the corveld at `endpoint` serves HTTPS on "corveld.<zone>:8443" under a
/// certificate the data center verifies. Forced, a failure is a warning.
Result<> verify_corveld_tls(std::string_view endpoint, const DnsGenesis& dns, bool force);

/// The host of an endpoint "http://HOST:PORT".
std::string endpoint_host(std::string_view endpoint);

}  // namespace corveladm::setup
