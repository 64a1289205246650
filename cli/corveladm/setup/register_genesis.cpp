/*
 * Records the zones that genesis made in the running control plane, then seeds a fault-tolerance
 * policy where none exists. The step first obtains an admin bearer, builds a client from it and
 * runs the registration with that client. Any error on the way becomes a printed warning with
 * commands to run by hand, so the caller sees no failure.
 */
#include "corveladm/setup/register_genesis.hpp"

#include <ostream>

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/hardware.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/admin_bearer.hpp"
#include "corveladm/setup/gz_identity.hpp"

namespace corveladm::setup {

Result<> register_genesis_zones(const Client& client, const SetupHost& host,
                                const std::vector<GenesisZone>& zones, const std::string& nic_tag,
                                std::ostream& out) {
  // One server UUID serves all the zones, because genesis made them on this host.
  const auto server = host_server_uuid(host);
  for (const auto& zone : zones) {
    // The plan's text is parsed before the request is sent, so a malformed address stops the run
    // at this zone with nothing sent for it.
    const auto ip =
        TRY(Ipv4Addr::parse(zone.control_ip)
                .context("parse control ip {} for {}", quote(zone.control_ip), zone.alias));
    const admin::RegisterInfraZone body{.alias = zone.alias,
                                        .control_ip = ip,
                                        .host_cn_uuid = server,
                                        .image_stamp = zone.image_stamp,
                                        .image_uuid = zone.image,
                                        .kind = zone.kind,
                                        .nic_tag = nic_tag,
                                        .provenance = store::InfraZoneProvenance::Genesis};
    TRY(client.infra_zone_register().zone_uuid(zone.zone).body(body).send().context(
        "register infra zone {}", zone.alias));
    out << fmt::format("registered infra zone {} ({})\n", zone.alias, zone.zone);
  }

  // A policy that can be read is left as it is, whatever it declares.
  auto policy = client.control_plane_policy_view().send();
  if (policy) return {};
  const auto* refusal = client::error_reply(policy.error());
  // Only a 404 that carries a record means that there is no policy yet. Any other failure is
  // returned, so that an unreadable policy is not overwritten with the default.
  if (!refusal || refusal->status != 404 || !refusal->is_record)
    return policy.error().context("read control-plane policy");
  TRY(client.control_plane_policy_update()
          .body({.fault_tolerance = admin::FaultTolerance::None})
          .send()
          .context("seed control-plane policy"));
  out << "declared control-plane policy: fault tolerance none\n";
  return {};
}

void register_genesis_zones_step(const SetupHost& host, const std::string& endpoint,
                                 const Uuid& corveld_zone, const std::vector<GenesisZone>& zones,
                                 const std::string& nic_tag, std::ostream& out) {
  // The lambda gives TRY a Result to return into; the enclosing function returns void.
  auto registered = [&]() -> Result<> {
    const auto bearer = TRY(resolve_admin_bearer(host, endpoint, corveld_zone, out));
    const auto client = TRY(bearer_client(endpoint, bearer));
    return register_genesis_zones(client, host, zones, nic_tag, out);
  }();
  if (registered) return;
  out << fmt::format(
      "WARNING: infra-zone self-registration failed: {}\n"
      "register the control-plane zones once logged in:\n",
      registered.error().joined());
  // Lists each zone passed in, including those registered before the failure.
  for (const auto& zone : zones)
    out << fmt::format("  corveladm infra zone register {} --kind {} --alias {} --control-ip {}\n",
                       zone.zone, zone.kind.as_str(), zone.alias, zone.control_ip);
}

}  // namespace corveladm::setup
