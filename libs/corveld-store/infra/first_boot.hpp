// The first-boot metadata of each infra-zone kind: the map that becomes a zone's
// `customer_metadata`, its start-up script `user-script` included.
//
// Every key but `user-script` is "corvel:" and a snake-case name. Values are text: copied from the
// input unchanged, lists joined with "," and no spaces. Every script line ends with a line feed.
// A strict script begins "#!/bin/sh", "set -e"; the FoundationDB zone's leaves out the "set -e".
//
// The builders check nothing and cannot fail, except that a NAT configuration may fail to write.
// Inputs that are secrets are `Secret`s, so that an input never shows its secrets when it is
// printed; the maps hold them in the clear, since the zone reads them from there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-nat-config/nat_zone_config.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corvel::store {

/// The four script lines that start the general certificate service when the zone's metadata
/// names where to fetch from. Their outcome leaves the script's exit status alone.
inline constexpr std::string_view CERTS_FETCH_BLOCK =
    "if kiplo-get corvel:certs_fetch_urls >/dev/null 2>&1; then\n"
    "svccfg import /opt/corvel/certs/smf/corvel-certs.xml\n"
    "svcadm enable site/corvel-certs\n"
    "fi\n";

/// Where a zone fetches its TLS certificates from the control plane.
struct CertsFirstBoot {
  Secret token;
  std::vector<std::string> fetch_urls;
  std::string zone;     ///< The DNS zone the certificates are issued under.
  std::string anchors;  ///< PEM; empty when none are needed.
  std::vector<std::string> restart_fmris;
  std::optional<std::string> owner;
};

/// Adds the certificate keys and appends the fetch block to the script, after the zone's own
/// services. A map without a script gets a strict one of its own first.
ZoneMetadata with_certs_first_boot(ZoneMetadata metadata, const CertsFirstBoot& certs);

ZoneMetadata fdb_first_boot_metadata(std::string_view public_ip, const Secret& cluster_secret,
                                     std::string_view cluster_peers, FdbTlsMode tls);

/// Founds a new cluster, always without transport TLS.
ZoneMetadata fdb_genesis_first_boot_metadata(std::string_view public_ip,
                                             const Secret& cluster_secret,
                                             std::string_view cluster_peers);

Result<ZoneMetadata> nat_first_boot_metadata(const nat::NatZoneConfig& config);

/// How the identity service publishes its OIDC issuer.
struct DuzazadovIssuer {
  /// "https://" and the host; the plain listener stays on loopback.
  struct Https {
    std::string host;
  };
  /// A plaintext issuer URL that the operator accepted explicitly.
  struct Insecure {
    std::string url;
  };
  std::variant<Https, Insecure> choice;
};

struct CorveldFirstBoot {
  DuzazadovIssuer issuer;
  Secret fdb_cluster_secret;
  std::string fdb_cluster_peers;
  Secret duzazadov_admin_client_secret;
  std::string admin_public_url;
  bool enable_mdns = false;
};

ZoneMetadata corveld_first_boot_metadata(const CorveldFirstBoot& input);

/// The three entries that make corveld's front door forward the issuer's name to the identity
/// service, or none when the console URL has no host or shares the issuer's.
std::vector<std::pair<std::string, std::string>> front_door_metadata(
    std::string_view issuer_host, std::string_view admin_public_url);

struct PortalFirstBoot {
  std::optional<std::string> public_silo_id;
  Secret fdb_cluster_secret;
  std::string fdb_cluster_peers;
  std::string corveld_url;
  std::string duzazadov_base_url;
  std::string duzazadov_issuer_url;
  std::string client_id;
  Secret client_secret;
  std::string realm;
  std::string public_url;
  std::vector<std::string> trusted_proxies;
  bool allow_insecure = false;
  bool terminate_tls = false;
};

ZoneMetadata portal_first_boot_metadata(const PortalFirstBoot& input);

struct DnsedgeFirstBoot {
  std::vector<std::string> corveld_urls;
  std::vector<std::string> corveld_addresses;
  Secret api_key;
  std::vector<std::string> external_addresses;
  std::string admin_address;
  std::vector<std::string> forwarders;
  std::string anchors;
};

ZoneMetadata dnsedge_first_boot_metadata(const DnsedgeFirstBoot& input);

struct NotifydDelivery {
  struct Mailgun {
    std::string domain;
    std::string region;
  };
  struct SendGrid {};
  std::variant<Mailgun, SendGrid> choice;
};

struct NotifydFirstBoot {
  Secret fdb_cluster_secret;
  std::string fdb_cluster_peers;
  std::string envelope_from;
  std::string envelope_from_name;
  Secret api_key;
  std::string producer_id;
  Secret producer_token;
  NotifydDelivery delivery;
  std::optional<std::string> reply_to;
  bool sandbox = false;
};

ZoneMetadata notifyd_first_boot_metadata(const NotifydFirstBoot& input);

/// The node agent's endpoints, when the booter serves them.
struct BooterKeshAgent {
  std::string listen;
  Secret api_key;
  std::string agent_endpoint;
  std::string install_sh_url;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;
  std::optional<std::string> channel_pubkey;
};

struct BooterFirstBoot {
  std::string server_ip;
  std::string corveld_url;
  Secret api_key;
  std::string subnet_mask;
  std::vector<std::string> resolvers;
  std::optional<std::string> gateway;
  std::optional<BooterKeshAgent> kesh;
};

ZoneMetadata booter_first_boot_metadata(const BooterFirstBoot& input);

struct DorvadFirstBoot {
  std::string endpoint_url;
  std::string region;
  uint64_t node_id = 0;
  std::string rack;
  std::string bootstrap_peers;
  uint64_t replication = 0;
  Secret cap_token_key;
  Secret admin_token;
  std::string root_access_key_id;
  Secret root_secret_access_key;
  std::string fdb_cluster_description;
  Secret fdb_cluster_secret;
  std::string fdb_cluster_peers;
};

ZoneMetadata dorvad_first_boot_metadata(const DorvadFirstBoot& input);

ZoneMetadata clickhouse_first_boot_metadata();

}  // namespace corvel::store
