// Whether the parent zone already delegates the data center's domain as the plan says: its own
// servers are asked directly for the domain's NS set and glue. Nothing is changed anywhere; the
// gate records the answers in the evidence file and stops a bring-up that would serve a zone no
// resolver can reach.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-config-core/preflight.hpp"
#include "corveladm/setup/dns_evidence.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "dns-wire/query.hpp"

namespace corveladm::setup {

/// One question to one server, as `query_udp` asks it; a test may answer instead.
using DnsAsk = std::function<Result<corvel::dns_wire::Message>(
    const corvel::dns_wire::SocketAddress& server, const corvel::dns_wire::Name& name,
    uint16_t type, bool recursion_desired)>;
DnsAsk udp_dns();

/// Asks `resolver` for the parent zone's servers, then each of them for the domain. Fails only on
/// a name of the plan that is no DNS name, or when the resolver gives no answer at all; every
/// problem with one parent server is a failed check of its own.
Result<corvel::config::DelegationPreflightEvidence> delegation_preflight(
    const corvel::config::DnsPlan& dns, const IpAddr& resolver, const DnsAsk& ask,
    const Clock& clock);
Result<corvel::config::DelegationPreflightEvidence> delegation_preflight(
    const corvel::config::DnsPlan& dns, const IpAddr& resolver);

/// The gate before any host change of an answers-driven apply: prints the checks, writes the
/// evidence, and refuses a delegation that does not match the plan unless `force`. Skipped when
/// the zone's DNS-01 provider is authoritative for it. The resolver is the plan's first, else the
/// host's first nameserver.
Result<> run_delegation_preflight_gate(const DnsGenesis& dns,
                                       const std::vector<std::string>& resolvers, bool force);

/// The same, with its queries, evidence file and output named.
Result<> run_delegation_preflight_gate(const DnsGenesis& dns,
                                       const std::vector<std::string>& resolvers, bool force,
                                       const DnsAsk& ask, const EvidenceFile& evidence,
                                       std::ostream& out, std::ostream& err);

}  // namespace corveladm::setup
