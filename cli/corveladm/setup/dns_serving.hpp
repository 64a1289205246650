// Whether corvel-dnsedge0 serves the data center's zone: it must answer SOA for the domain on its
// admin-network interface, and report a listener on every nameserver address of the plan. The
// checks never fail as a whole; the qualification prints them, records them beside the delegation
// evidence, and stops genesis when one failed unless the operator forces it on.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-record/described.hpp"
#include "corveladm/setup/delegation.hpp"
#include "corveladm/setup/dns_evidence.hpp"
#include "corveladm/setup/dns_genesis.hpp"

namespace corveladm::setup {

inline constexpr std::chrono::seconds SERVING_SOA_LIMIT{120};
inline constexpr std::chrono::seconds SERVING_SOA_PAUSE{3};
inline constexpr uint16_t DNSEDGE_HEALTH_PORT = 8053;
inline constexpr std::chrono::seconds DNSEDGE_HEALTH_TIMEOUT{5};

/// What corvel-dnsedge0 reports on its health endpoint; only the bound listeners are read.
struct DnsedgeHealth {
  std::vector<IpAddr> external_bound;
  CORVEL_DESCRIBED;
};

/// "http://{admin}:8053/v1/health".
std::string dnsedge_health_url(std::string_view admin_address);

/// The body of one GET of the health document, the whole request bounded at five seconds; a 4xx
/// or 5xx status is a failure.
Result<std::string> get_health(const std::string& url);

/// How the checks reach corvel-dnsedge0: the network, unless a test stands in.
struct ServingProbes {
  DnsAsk ask = udp_dns();
  std::function<Result<std::string>(const std::string& url)> get = get_health;
  Clock* clock = &system_clock();
};

/// The admin-network check, then one check per nameserver allocation in plan order; a single
/// check when the domain or the admin address cannot be parsed.
std::vector<ServingCheck> verify_serving(const DnsGenesis& dns, const ServingProbes& probes);

Result<> qualify_dns_serving(const DnsGenesis& dns, bool force);

/// The same, with its probes, evidence file and output named.
Result<> qualify_dns_serving(const DnsGenesis& dns, bool force, const ServingProbes& probes,
                             const EvidenceFile& evidence, std::ostream& out, std::ostream& err);

}  // namespace corveladm::setup
