/*
 * Builds the key and value map that a zone reads when it first boots, ending in a shell script
 * that imports and enables its services. Each builder fills a map with the entries its zone kind
 * needs, then adds those that depend on the input, so that an unset option is mostly an absent
 * key. Scripts are fixed text or come from one shared template. The certificate step takes a
 * finished map and appends to its script, so it has to run after the zone's own builder. Nothing
 * is shared between calls but constants.
 */
#include "corveld-store/infra/first_boot.hpp"

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corvel-http/url.hpp"
#include "corveld-store/infra/endpoints.hpp"

namespace corvel::store {
namespace {

// A view, so each use as a map key wraps it in a std::string first.
constexpr std::string_view USER_SCRIPT = "user-script";
// With "set -e" the first failing command ends the script, so nothing after it is imported or
// enabled. It also serves as the whole script of a map that has none when the certificate block is
// added.
constexpr std::string_view STRICT_PREAMBLE = "#!/bin/sh\nset -e\n";

// Without "set -e" a failed import does not stop the script: the enable line still runs. The -s
// flag makes svcadm wait for the service to come up.
constexpr std::string_view FDB_SCRIPT =
    "#!/bin/sh\n"
    "svccfg import /opt/corvel/fdb/smf/corvel-fdb.xml\n"
    "svcadm enable -s site/corvel-fdb\n";

// The second service is started only where its manifest is installed. The test sits in an "if", so
// a missing file does not end the script under "set -e". Its enable has no -s, so the script does
// not wait for that service.
constexpr std::string_view NAT_SCRIPT =
    "#!/bin/sh\n"
    "set -e\n"
    "svccfg import /opt/corvel/natd/smf/corvel-natd.xml\n"
    "svcadm enable -s site/corvel-natd\n"
    "if [ -f /opt/corvel/natd/smf/corvel-egressd.xml ]; then\n"
    "  svccfg import /opt/corvel/natd/smf/corvel-egressd.xml\n"
    "  svcadm enable site/corvel-egressd\n"
    "fi\n";

// The order matters: each -s waits for its service before the next manifest is imported, and a
// failure leaves the later services unstarted. The closing line feed lets further lines be
// appended.
constexpr std::string_view CORVELD_SCRIPT =
    "#!/bin/sh\n"
    "set -e\n"
    "svccfg import /opt/corvel/duzazadov/smf/corvel-duzazadov.xml\n"
    "svcadm enable -s site/corvel-duzazadov\n"
    "svccfg import /opt/corvel/corveld/smf/corvel-corveld.xml\n"
    "svcadm enable -s site/corvel-corveld\n"
    "svccfg import /opt/corvel/corvel-admin/smf/corvel-admin.xml\n"
    "svcadm enable -s site/corvel-admin\n";

// A fragment with no interpreter line, meant to be appended to a script that has one. It runs
// under that script's "set -e".
constexpr std::string_view MDNS_LINES =
    "svccfg import /lib/svc/manifest/network/dns/multicast.xml\n"
    "svcadm enable network/dns/multicast\n";

// Serves both as the address the identity service binds and as the target the front door forwards
// to, so the two cannot drift apart.
constexpr std::string_view DUZAZADOV_LOOPBACK = "127.0.0.1:8090";

/// A strict script that imports one manifest and waits for its service.
std::string service_script(std::string_view manifest, std::string_view service) {
  // The service name is passed without its "site/" prefix, which is added here. The result is four
  // lines: the two of the preamble, the import and the enable.
  return fmt::format("{}svccfg import {}\nsvcadm enable -s site/{}\n", STRICT_PREAMBLE, manifest,
                     service);
}

// Nothing here quotes or escapes the items, so an item must not contain a comma itself: {"a", "b"}
// and {"a,b"} would give the same text.
std::string joined(const std::vector<std::string>& items) {
  return join(items, ",");
}

std::string listen_on_all(uint16_t port) {
  return fmt::format("0.0.0.0:{}", port);
}

}  // namespace

// Works on its own copy of the map and returns it. Repeating the call replaces the keys but
// appends the fetch block a second time, so apply it once per map.
ZoneMetadata with_certs_first_boot(ZoneMetadata metadata, const CertsFirstBoot& certs) {
  metadata.insert_or_assign("corvel:certs_token", certs.token.expose());
  metadata.insert_or_assign("corvel:certs_fetch_urls", joined(certs.fetch_urls));
  metadata.insert_or_assign("corvel:certs_zone", certs.zone);
  // When the input is empty the key is not touched, so a value already in the map stays.
  if (!certs.anchors.empty()) metadata.insert_or_assign("corvel:certs_anchors", certs.anchors);
  if (!certs.restart_fmris.empty()) {
    metadata.insert_or_assign("corvel:certs_restart_fmris", joined(certs.restart_fmris));
  }
  if (certs.owner) metadata.insert_or_assign("corvel:certs_owner", *certs.owner);

  // try_emplace leaves an existing script as it is and inserts the preamble only when there is
  // none; either way the iterator points at the script to extend.
  auto [script, _] = metadata.try_emplace(std::string(USER_SCRIPT), STRICT_PREAMBLE);
  // Plain concatenation: the script so far must end with a line feed, or the block's "if" would
  // run into its last command.
  script->second += CERTS_FETCH_BLOCK;
  return metadata;
}

ZoneMetadata fdb_first_boot_metadata(std::string_view public_ip, const Secret& cluster_secret,
                                     std::string_view cluster_peers, FdbTlsMode tls) {
  ZoneMetadata metadata{{"corvel:fdb_public_ip", std::string(public_ip)},
                        {"corvel:fdb_cluster_secret", cluster_secret.expose()},
                        {"corvel:fdb_cluster_peers", std::string(cluster_peers)},
                        {std::string(USER_SCRIPT), std::string(FDB_SCRIPT)}};
  // Off is expressed by leaving the key out; any other mode is written by its wire name.
  if (tls != FdbTlsMode::Off) metadata.emplace(FDB_TLS_KEY, record::wire_name(tls));
  return metadata;
}

ZoneMetadata fdb_genesis_first_boot_metadata(std::string_view public_ip,
                                             const Secret& cluster_secret,
                                             std::string_view cluster_peers) {
  // Passing Off keeps the TLS key out of the map, so a founding zone differs from a plain one by
  // the genesis entry alone.
  auto metadata =
      fdb_first_boot_metadata(public_ip, cluster_secret, cluster_peers, FdbTlsMode::Off);
  metadata.emplace("corvel:fdb_genesis", "true");
  return metadata;
}

Result<ZoneMetadata> nat_first_boot_metadata(const nat::NatZoneConfig& config) {
  // A failure to write the configuration returns here with its error, before any map is built.
  auto json = TRY(nat::to_json(config));
  return ZoneMetadata{{std::string(nat::NAT_CONFIG_METADATA_KEY), std::move(json)},
                      {std::string(USER_SCRIPT), std::string(NAT_SCRIPT)}};
}

std::vector<std::pair<std::string, std::string>> front_door_metadata(
    std::string_view issuer_host, std::string_view admin_public_url) {
  auto url = http::Url::parse(admin_public_url);
  if (!url || url->host().empty() || url->host() == issuer_host) return {};
  return {{"corvel:front_door", "on"},
          {"corvel:corveld_api_names", url->host()},
          {"corvel:corveld_front_door_forwards",
           fmt::format("{}={}", issuer_host, DUZAZADOV_LOOPBACK)}};
}

ZoneMetadata corveld_first_boot_metadata(const CorveldFirstBoot& input) {
  // The variant has two alternatives, so exactly one of these pointers is set. The code below
  // relies on it, reading insecure->url whenever https is null; a third alternative would break
  // that.
  const auto* https = std::get_if<DuzazadovIssuer::Https>(&input.issuer.choice);
  const auto* insecure = std::get_if<DuzazadovIssuer::Insecure>(&input.issuer.choice);

  // The issuer choice decides two entries: with HTTPS the identity service's plain listener binds
  // to loopback, otherwise to all interfaces on the same port. The URL for reaching corveld uses
  // loopback and the same port constant as its plain listener, so both change together.
  ZoneMetadata metadata{
      {"corvel:fdb_cluster_secret", input.fdb_cluster_secret.expose()},
      {"corvel:fdb_cluster_peers", input.fdb_cluster_peers},
      {"corvel:corveld_bind_address", listen_on_all(CORVELD_PLAIN_PORT)},
      {"corvel:corveld_tls_bind_address", listen_on_all(CORVELD_TLS_PORT)},
      {"corvel:corveld_cloud_bind_address", listen_on_all(8444)},
      {"corvel:corveld_admin_bind_address", listen_on_all(8445)},
      {"corvel:corveld_fleet_bind_address", listen_on_all(8446)},
      {"corvel:corveld_log_filter", "info"},
      {"corvel:admin_bind_address", "0.0.0.0:8081"},
      {"corvel:admin_tls_bind_address", listen_on_all(9443)},
      {"corvel:admin_public_url", input.admin_public_url},
      {"corvel:corveld_url", fmt::format("http://127.0.0.1:{}", CORVELD_PLAIN_PORT)},
      {"corvel:duzazadov_bind_address",
       std::string(https ? DUZAZADOV_LOOPBACK : std::string_view("0.0.0.0:8090"))},
      {"corvel:duzazadov_tls_bind_address", "0.0.0.0:443"},
      {"corvel:duzazadov_issuer_url", https ? "https://" + https->host : insecure->url},
      {"corvel:duzazadov_admin_client_secret", input.duzazadov_admin_client_secret.expose()},
      {std::string(USER_SCRIPT), std::string(CORVELD_SCRIPT)}};
  // Appended after the three services, so a failure in these lines cannot keep them from starting.
  if (input.enable_mdns) metadata[std::string(USER_SCRIPT)] += MDNS_LINES;

  if (insecure) {
    metadata.emplace("corvel:duzazadov_allow_insecure_issuer", "1");
  } else {
    // https is set in this branch. The loop adds nothing when the front door has no entries, and
    // the strings can be moved out because the returned vector is a temporary.
    for (auto& [key, value] : front_door_metadata(https->host, input.admin_public_url)) {
      metadata.insert_or_assign(std::move(key), std::move(value));
    }
  }
  return metadata;
}

ZoneMetadata portal_first_boot_metadata(const PortalFirstBoot& input) {
  ZoneMetadata metadata{
      {"corvel:fdb_cluster_secret", input.fdb_cluster_secret.expose()},
      {"corvel:fdb_cluster_peers", input.fdb_cluster_peers},
      {"corvel:portal_bind_host", "0.0.0.0"},
      {"corvel:portal_port", "8088"},
      {"corvel:corveld_url", input.corveld_url},
      {"corvel:portal_duzazadov_base_url", input.duzazadov_base_url},
      {"corvel:duzazadov_issuer_url", input.duzazadov_issuer_url},
      {"corvel:portal_client_id", input.client_id},
      {"corvel:duzazadov_portal_client_secret", input.client_secret.expose()},
      {"corvel:portal_realm", input.realm},
      {"corvel:portal_public_url", input.public_url},
      {std::string(USER_SCRIPT),
       service_script("/opt/corvel/corvel-portal/smf/corvel-portal.xml", "corvel-portal")}};
  // Optional settings are left out rather than written as empty text, and a flag is "1" or absent,
  // not "0".
  if (input.public_silo_id) metadata.emplace("corvel:portal_public_silo_id", *input.public_silo_id);
  if (!input.trusted_proxies.empty()) {
    metadata.emplace("corvel:portal_trusted_proxies", joined(input.trusted_proxies));
  }
  if (input.allow_insecure) metadata.emplace("corvel:portal_allow_insecure", "1");
  // Adds a TLS listener beside the plain port, which is set in either case.
  if (input.terminate_tls) metadata.emplace("corvel:portal_tls_bind_address", "0.0.0.0:443");
  return metadata;
}

ZoneMetadata dnsedge_first_boot_metadata(const DnsedgeFirstBoot& input) {
  ZoneMetadata metadata{
      {"corvel:dnsedge_corveld_urls", joined(input.corveld_urls)},
      {"corvel:dnsedge_api_key", input.api_key.expose()},
      {"corvel:dnsedge_external_addresses", joined(input.external_addresses)},
      {"corvel:dnsedge_admin_address", input.admin_address},
      {"corvel:dnsedge_forwarders", joined(input.forwarders)},
      {std::string(USER_SCRIPT),
       service_script("/opt/corvel/dnsedge/smf/corvel-dnsedge.xml", "corvel-dnsedge")}};
  // These addresses and the anchors are left out when empty, whereas the forwarders above are
  // written even for an empty list.
  if (!input.corveld_addresses.empty()) {
    metadata.emplace("corvel:dnsedge_corveld_addresses", joined(input.corveld_addresses));
  }
  if (!input.anchors.empty()) metadata.emplace("corvel:dnsedge_anchors", input.anchors);
  return metadata;
}

ZoneMetadata notifyd_first_boot_metadata(const NotifydFirstBoot& input) {
  ZoneMetadata metadata{
      {"corvel:fdb_cluster_secret", input.fdb_cluster_secret.expose()},
      {"corvel:fdb_cluster_peers", input.fdb_cluster_peers},
      {"corvel:notifyd_bind_port", "8092"},
      {"corvel:notifyd_envelope_from", input.envelope_from},
      {"corvel:notifyd_envelope_from_name", input.envelope_from_name},
      {"corvel:notifyd_api_key", input.api_key.expose()},
      {"corvel:notifyd_producer_id", input.producer_id},
      {"corvel:notifyd_producer_token", input.producer_token.expose()},
      {std::string(USER_SCRIPT),
       service_script("/opt/corvel/notifyd/smf/corvel-notifyd.xml", "corvel-notifyd")}};
  // A null pointer means SendGrid, the only other alternative, which carries no settings of its
  // own. A new provider needs its own branch, or it would be written as "sendgrid".
  if (const auto* mailgun = std::get_if<NotifydDelivery::Mailgun>(&input.delivery.choice)) {
    metadata.emplace("corvel:notifyd_delivery_mode", "mailgun");
    metadata.emplace("corvel:notifyd_mailgun_domain", mailgun->domain);
    metadata.emplace("corvel:notifyd_mailgun_region", mailgun->region);
  } else {
    metadata.emplace("corvel:notifyd_delivery_mode", "sendgrid");
  }
  if (input.reply_to) metadata.emplace("corvel:notifyd_reply_to", *input.reply_to);
  if (input.sandbox) metadata.emplace("corvel:notifyd_sandbox", "1");
  return metadata;
}

ZoneMetadata booter_first_boot_metadata(const BooterFirstBoot& input) {
  ZoneMetadata metadata{
      {"corvel:booter_server_ip", input.server_ip},
      {"corvel:booter_corveld_url", input.corveld_url},
      {"corvel:booter_api_key", input.api_key.expose()},
      {"corvel:booter_subnet_mask", input.subnet_mask},
      {"corvel:booter_resolvers", joined(input.resolvers)},
      {std::string(USER_SCRIPT),
       service_script("/opt/corvel-booter/smf/corvel-booter.xml", "corvel-booter")}};
  if (input.gateway) metadata.emplace("corvel:booter_gateway", *input.gateway);
  // Binds by reference, so the agent's settings are not copied, and tests whether they are
  // present. Its entries come as a group: four whenever the agent is configured, and three more
  // that each depend on their own optional.
  if (const auto& kesh = input.kesh) {
    metadata.emplace("corvel:booter_kesh_listen", kesh->listen);
    metadata.emplace("corvel:booter_kesh_api_key", kesh->api_key.expose());
    metadata.emplace("corvel:booter_kesh_agent_endpoint", kesh->agent_endpoint);
    metadata.emplace("corvel:booter_kesh_install_sh_url", kesh->install_sh_url);
    if (kesh->channel_url) metadata.emplace("corvel:booter_kesh_channel_url", *kesh->channel_url);
    if (kesh->channel) metadata.emplace("corvel:booter_kesh_channel", *kesh->channel);
    if (kesh->channel_pubkey) {
      metadata.emplace("corvel:booter_kesh_channel_pubkey", *kesh->channel_pubkey);
    }
  }
  return metadata;
}

ZoneMetadata dorvad_first_boot_metadata(const DorvadFirstBoot& input) {
  // No entry is conditional, so the map is returned directly. The node identifier and the
  // replication count are written as decimal text: 3 becomes "3".
  return {{"corvel:dorvad_endpoint_url", input.endpoint_url},
          {"corvel:dorvad_region", input.region},
          {"corvel:dorvad_node_id", fmt::format("{}", input.node_id)},
          {"corvel:dorvad_rack", input.rack},
          {"corvel:dorvad_internal_listen", "0.0.0.0:7101"},
          {"corvel:dorvad_bootstrap_peers", input.bootstrap_peers},
          {"corvel:dorvad_replication", fmt::format("{}", input.replication)},
          {"corvel:dorvad_cap_token_key", input.cap_token_key.expose()},
          {"corvel:dorvad_admin_token", input.admin_token.expose()},
          {"corvel:dorvad_root_access_key_id", input.root_access_key_id},
          {"corvel:dorvad_root_secret_access_key", input.root_secret_access_key.expose()},
          {"corvel:fdb_cluster_description", input.fdb_cluster_description},
          {"corvel:fdb_cluster_secret", input.fdb_cluster_secret.expose()},
          {"corvel:fdb_cluster_peers", input.fdb_cluster_peers},
          {std::string(USER_SCRIPT),
           service_script("/opt/corvel/dorvad/smf/corvel-dorvad.xml", "corvel-dorvad")}};
}

// Takes no input, so every such zone gets the same map, which holds no secret.
ZoneMetadata clickhouse_first_boot_metadata() {
  return {
      {"corvel:clickhouse_http_port", "8123"},
      {"corvel:clickhouse_tcp_port", "9000"},
      {"corvel:clickhouse_listen", "0.0.0.0"},
      {std::string(USER_SCRIPT),
       service_script("/opt/corvel/clickhouse/smf/corvel-clickhouse.xml", "corvel-clickhouse")}};
}

}  // namespace corvel::store
