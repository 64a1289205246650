// corvel-dnsedge0, the data center's own authoritative DNS server, brought up by genesis before the
// founder pivot. Unlike the founder zones it is provisioned through the control plane, on this
// node, with an API key that can read the zone list and the record feed and nothing else; setup
// then waits for its health endpoint. A re-run that finds the zone Active leaves it as it is.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-channel/types.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/host.hpp"
#include "corveladm/setup/plan.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corveladm::setup {

inline constexpr std::chrono::seconds DNSEDGE_HEALTH_LIMIT{180};
inline constexpr std::chrono::seconds DNSEDGE_HEALTH_PAUSE{4};

/// The zone's provisioning payload: the admin NIC, one external NIC per nameserver allocation on
/// the external network, and the first-boot metadata that carries `api_key`. Pure.
store::InfraZoneSpec dnsedge_zone_spec(const Plan& plan, const DnsGenesis& dns,
                                       const corvel::channel::ImageEntry& platform,
                                       const std::vector<std::string>& endpoints,
                                       const std::vector<std::string>& addresses,
                                       const Secret& api_key);

/// Provisions corvel-dnsedge0 on this node through the control plane at `founder_endpoint` and
/// returns its zone uuid once its health endpoint answers. `endpoints` are the control-plane URLs
/// that the zone reads its records from, `addresses` their addresses.
Result<Uuid> provision_dnsedge(const SetupHost& host, const Plan& plan, const DnsGenesis& dns,
                               const corvel::channel::ImageEntry& platform,
                               const std::string& founder_endpoint,
                               const std::vector<std::string>& endpoints,
                               const std::vector<std::string>& addresses);

/// One GET: whether a reply came with a status from 200 to 299. Any other status, a transport
/// failure and a URL that cannot be sent are all a failed probe.
using HealthProbe = std::function<bool(const std::string& url)>;

/// Probes `url` at once and then every four seconds, until it answers with success or a failed
/// probe finds 180 seconds gone.
Result<> await_dnsedge_health(const std::string& url, const HealthProbe& probe, Clock& clock);

}  // namespace corveladm::setup
