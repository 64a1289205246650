/*
 * Builds the zone spec for corvel-dnsedge0 and takes it through the control plane: look for an
 * existing zone, mint an API key, submit the spec, wait for the operation, then poll the health
 * endpoint. The key's secret travels inside the spec, so it must be minted before the spec is
 * built. The checks that can stop the run early come before the minting, and from there until the
 * operation has succeeded each failure path deletes the key again. An Active zone ends the run at
 * the lookup, with no key minted and no health probe made.
 */
#include "corveladm/setup/dnsedge.hpp"

#include <algorithm>

#include "corvel-admin-client/core.hpp"
#include "corvel-admin-client/hardware.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-config-core/resolve/genesis.hpp"
#include "corvel-http/client.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/await_operation.hpp"
#include "corveladm/setup/base_spec.hpp"
#include "corveladm/setup/dns_serving.hpp"
#include "corveladm/setup/gz_identity.hpp"
#include "corveladm/setup/storage_spec.hpp"
#include "corveld-store/infra/first_boot.hpp"

namespace corveladm::setup {
namespace {

using corvel::config::DNS_EDGE_ALIAS;

constexpr uint64_t DNSEDGE_RAM_GB = 1;
constexpr uint64_t DNSEDGE_QUOTA_GB = 10;
constexpr std::string_view KEY_DESCRIPTION = "corvel-dnsedge0 record-feed credential";

// The addresses keep the plan's nameserver order, which is also the order in which
// dnsedge_zone_spec numbers the external NICs, so the first address here is the one on net1.
std::vector<std::string> external_addresses(const DnsGenesis& dns) {
  std::vector<std::string> addresses;
  for (const auto& nameserver : dns.dns.nameservers) addresses.push_back(nameserver.address);
  return addresses;
}

/// The staging directory's certificates chain to roots that no host trusts; the zone is given them.
std::string trust_anchors(const DnsGenesis& dns) {
  // All three conditions must hold before the staging roots are handed over: an ACME section
  // exists, it is enabled, and its directory is the staging one. The presence test has to stay
  // first, because the other two dereference the optional.
  const auto& acme = dns.dns.acme;
  if (!acme || !acme->enabled || acme->directory.text != corvel::config::AcmeDirectory::STAGING)
    return "";
  return std::string(acme_staging_roots());
}

// The status is looked at only when a reply arrived. The reason for a failed probe is dropped
// here, so the timeout message of await_dnsedge_health can name the URL but not the cause.
bool answers_healthy(const corvel::http::Client& client, const std::string& url) {
  const auto reply = client.get(url);
  return reply && reply->is_success();
}

}  // namespace

store::InfraZoneSpec dnsedge_zone_spec(const Plan& plan, const DnsGenesis& dns,
                                       const corvel::channel::ImageEntry& platform,
                                       const std::vector<std::string>& endpoints,
                                       const std::vector<std::string>& addresses,
                                       const Secret& api_key) {
  // The code below changes nics.front() as the admin NIC, so it relies on base_spec returning at
  // least that one NIC, in first place, before any external NIC is appended.
  auto spec = base_spec(plan, store::InfraZoneKind::Dnsedge, std::string(DNS_EDGE_ALIAS), platform,
                        dns.admin_address, DNSEDGE_RAM_GB, DNSEDGE_QUOTA_GB);
  const bool gateway = dns.external_gateway.has_value();
  // With a gateway, the default route leaves through the first external NIC.
  if (gateway) spec.nics.front().primary = false;
  // Only the first external NIC can carry the gateway and the primary flag, so the zone gets one
  // default route. With two nameservers and a gateway, net1 has both and net2 neither, while the
  // admin NIC has just lost its primary flag. Without a gateway no external NIC is primary and the
  // admin NIC keeps what base_spec gave it.
  for (size_t i = 0; i < dns.dns.nameservers.size(); ++i) {
    const bool first = i == 0;
    spec.nics.push_back({.interface = fmt::format("net{}", i + 1),
                         .nic_tag = dns.external_network,
                         .ip = dns.dns.nameservers[i].address,
                         .netmask = dns.external_netmask,
                         .gateway = first ? dns.external_gateway : std::nullopt,
                         .vlan_id = dns.external_vlan,
                         .mtu = dns.external_mtu,
                         .primary = first && gateway});
  }
  // Holds one entry at most, and stays empty when the plan names no resolver.
  std::vector<std::string> forwarders;
  if (plan.resolver) forwarders.push_back(*plan.resolver);
  spec.customer_metadata = store::dnsedge_first_boot_metadata({
      .corveld_urls = endpoints,
      .corveld_addresses = addresses,
      .api_key = api_key,
      .external_addresses = external_addresses(dns),
      .admin_address = dns.admin_address,
      .forwarders = std::move(forwarders),
      .anchors = trust_anchors(dns),
  });
  return spec;
}

// The deadline is tested only after a failed probe, so a success is accepted however late it
// comes. If probes fail instantly they run at 0, 4, 8 and so on up to 180 seconds, 46 in all, and
// the last one ends the wait. Slow probes push the end past 180 seconds by up to a pause and a
// probe.
Result<> await_dnsedge_health(const std::string& url, const HealthProbe& probe, Clock& clock) {
  const auto deadline = clock.monotonic() + DNSEDGE_HEALTH_LIMIT;
  while (!probe(url)) {
    if (clock.monotonic() >= deadline)
      return fail("{} still not answering after {}s", url, DNSEDGE_HEALTH_LIMIT.count());
    clock.sleep(DNSEDGE_HEALTH_PAUSE);
  }
  return {};
}

Result<Uuid> provision_dnsedge(const SetupHost& host, const Plan& plan, const DnsGenesis& dns,
                               const corvel::channel::ImageEntry& platform,
                               const std::string& founder_endpoint,
                               const std::vector<std::string>& endpoints,
                               const std::vector<std::string>& addresses) {
  const auto session =
      TRY(Session::resolve({.endpoint = founder_endpoint})
              .context("resolve the authenticated corveladm session for dnsedge bring-up"));
  const auto client = TRY(session.client());

  const auto zones = TRY(resolve::all_infra_zones(client, store::InfraZoneKind::Dnsedge)
                             .context("list infra zones before provisioning {}", DNS_EDGE_ALIAS));
  const auto found = std::ranges::find(zones, DNS_EDGE_ALIAS, &admin::InfraZone::alias);
  if (found != zones.end()) {
    // Any state but Active stops the run before a key is minted or a second zone requested under
    // the same alias; an operator has to look at the zone first.
    if (found->state != store::InfraZoneState::Active)
      return fail(
          "infra zone {} ({}) already exists in state {}; inspect it (`corveladm infra zone show "
          "{}`) before re-running converge",
          found->alias, found->id, found->state, found->id);
    println("{} is already Active ({}); leaving it unchanged", found->alias, found->id);
    println("  leaving corvel-dnsedge0's credential unchanged");
    return found->id;
  }

  // Read before the key is minted, so that a failure here leaves no key behind to delete.
  const auto server = host_server_uuid(host);
  if (!server) return fail("read founder CN server UUID");

  const auto key = TRY(
      client.current_user_api_key_create()
          .body({.description = std::string(KEY_DESCRIPTION), .scope = admin::ApiKeyScope::Dnsedge})
          .send()
          .context("mint Dnsedge-scoped API key"));
  // The key is of use only to the zone that holds it: it goes when the zone does not come.
  const auto discard_key = [&](const Error& error, std::string_view context) {
    // Deletion is best effort: if it fails, a warning is printed and the caller still gets the
    // original error, so the cause is not hidden. An empty context returns the error unchanged,
    // for a caller that has already added its own.
    if (const auto deleted = client.current_user_api_key_delete().api_key_id(key.id).send();
        !deleted)
      eprintln("warning: could not delete unused dnsedge API key: {}", deleted.error().joined());
    return context.empty() ? error : error.context(std::string(context));
  };

  const auto spec =
      dnsedge_zone_spec(plan, dns, platform, endpoints, addresses, Secret(key.secret));
  println("== pre-pivot bootstrap: provisioning corvel-dnsedge0 @ {} (external: {}) ==",
          dns.admin_address, join(external_addresses(dns), ", "));

  // The store's spec and the client's are separate types, converted through a generic record
  // value. A disagreement between them therefore shows up at run time, as an error here, and not
  // at compile time.
  const auto wire =
      corvel::record::from_value<admin::InfraZoneSpec>(corvel::record::to_value(spec));
  if (!wire)
    return discard_key(wire.error().context("convert corvel-dnsedge0 spec to client wire type"),
                       "");

  // Wrapped in a lambda so that TRY returns from the lambda and not from provision_dnsedge. A
  // failure to start and a failure while waiting then both reach the one discard_key call below.
  const auto provisioned = [&]() -> Result<> {
    const auto started =
        TRY(client.infra_zone_provision_create()
                .body({.image_stamp = platform.stamp, .spec = *wire, .target_cn_uuid = *server})
                .send()
                .context("start corvel-dnsedge0 provisioning"));
    println("  provision started: operation {}", started.operation_id);
    return await_pivot_operation(client, started.operation_id, "corvel-dnsedge0 provision");
  }();
  if (!provisioned) return discard_key(provisioned.error(), "provision corvel-dnsedge0");

  // Each probe is bounded too, so that one that never completes cannot hold the gate.
  const corvel::http::Client health =
      corvel::tls::build_bounded_client({.timeout = DNSEDGE_HEALTH_TIMEOUT,
                                         .origin = corvel::http::LimitOrigin::Fixed,
                                         .each_request_in_all = true});
  // A failure from here on keeps the key: the provision operation has succeeded, and the zone's
  // first-boot metadata carries it.
  TRY(await_dnsedge_health(
          dnsedge_health_url(dns.admin_address),
          [&](const std::string& url) { return answers_healthy(health, url); }, system_clock())
          .context("corvel-dnsedge0 did not pass its health gate"));
  // The uuid was already fixed in the spec before the request went out, so it does not depend on
  // the operation's answer.
  return spec.zone_uuid;
}

}  // namespace corveladm::setup
