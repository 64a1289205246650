/*
 * Turns the service policies in the answers into concrete plans for the control plane, Dorva, the
 * booter and DNS, and picks zone sizes. The first three follow one pattern: take the target count
 * from the policy, have propose_seats pick nodes for it, and let is_below_policy judge that
 * proposal against the count and the spread. DNS takes its addresses from a network's range and
 * from the genesis allocations instead. A planner whose policy is absent returns nullopt before it
 * does any work, while trouble met later goes into Findings and the plan is still returned. No
 * state is kept between calls.
 */
#include "corvel-config-core/resolve/services.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/resolve/genesis.hpp"
#include "corvel-config-core/resolve/seats.hpp"
#include "corvel-config-core/resolve/topology.hpp"

namespace corvel::config {
namespace {

constexpr const char* DEFAULT_DNS_CREDENTIAL = "dns01";

/// Where the public name servers are expected; any other network that hands them addresses is
/// named in a warning.
constexpr std::string_view EXTERNAL_NETWORK = "external";

// Pairs labels with addresses by position. The network may give fewer addresses than asked: with
// three labels and two addresses, `next` is 2, the finding names labels[2], and two name servers
// are returned. There is one finding however many labels are left over. dns.domain must be set,
// which dns_plan checks before it calls.
std::vector<NameserverAllocation> allocate_nameservers(const DnsSection& dns,
                                                       const ExternalNetwork& external,
                                                       Findings& findings) {
  const auto& labels = dns.nameservers;
  auto addresses = external.nameserver_addresses(labels.size());
  if (size_t next = addresses.size(); next < labels.size()) {
    findings.add(codes::DNS_INFRA_RANGE_EXHAUSTED, network_path(external.name) / "infra_range",
                 "external infra_range is exhausted before nameserver {} (index {}) could be "
                 "allocated ({} reserved address(es) skipped)",
                 quote(labels[next]), next, external.reserved.size());
  }

  std::vector<NameserverAllocation> nameservers;
  // Runs over the addresses, not the labels, so a label without an address is left out of the
  // plan.
  for (size_t i = 0; i < addresses.size(); ++i) {
    nameservers.push_back(
        {labels[i], fmt::format("{}.{}", labels[i], *dns.domain), addresses[i].to_string()});
  }
  return nameservers;
}

// The zone is the declared one, else the parent of the domain, else the domain itself when it has
// no parent. For east-1.example.com with nothing declared, the zone is example.com and the
// challenge name is _acme-challenge.east-1.example.com.
DnsProviderPlan provider_plan(const DnsProviderSection& provider, const std::string& domain) {
  return {.kind = provider.kind,
          .zone = provider.zone.value_or(parent_zone(domain).value_or(domain)),
          .challenge_fqdn = fmt::format("_acme-challenge.{}", domain),
          .credential = provider.credential.value_or(DEFAULT_DNS_CREDENTIAL)};
}

}  // namespace

std::optional<ControlPlanePlan> control_plane_plan(const Answers& answers) {
  const auto& policy = answers.definition().control_plane;
  if (!policy || !policy->seats) return std::nullopt;

  uint32_t seats = *policy->seats;
  auto proposal = propose_seats(answers.nodes, Eligibility::ControlPlane, seats);
  // Genesis is planned for one seat without tolerance, whatever the policy asks; the policy's own
  // count only shapes the proposal and the target.
  ControlPlanePlan plan{.seats = seats,
                        .placement_proposal = proposal,
                        .below_policy = is_below_policy(proposal, seats, policy->spread),
                        .genesis_mechanism = fdb_mechanism(FaultTolerance::None, 1),
                        .genesis_allocations = genesis_infra_allocations(answers)};

  // With no tolerance stated, the cluster gets as much as its seats can carry.
  auto tolerance = policy->fault_tolerance.value_or(FaultTolerance::Unknown);
  // A tolerance that was read as Unknown is treated like one that was left out.
  if (tolerance == FaultTolerance::Unknown) tolerance = FaultTolerance::TwoNode;

  auto target = fdb_mechanism(tolerance, seats);
  // An unset target means that the genesis mechanism is already the final one.
  if (target != *plan.genesis_mechanism) plan.target_mechanism = target;
  return plan;
}

std::optional<DorvaPlan> dorva_plan(const Answers& answers, std::optional<size_t> founder,
                                    Findings& findings) {
  if (!answers.definition().wants_dorva()) return std::nullopt;
  // Relies on wants_dorva being true only when the section exists; the pointer is not checked
  // again.
  const DorvaPolicy& policy = *answers.definition().dorva;

  // A declared topology sets the node count, which may exceed the replication by a spare: four
  // members at replication 3 give target_nodes 4 and target_replication 3. A topology that fails
  // to resolve leaves only that field empty, not the whole plan.
  uint32_t nodes = policy.topology ? policy.topology->members.size() : policy.replication();
  auto proposal = propose_seats(answers.nodes, Eligibility::Storage, nodes);
  return DorvaPlan{.enabled = true,
                   .cluster_name = policy.cluster_name.value_or(""),
                   .bootstrap_nodes = 1,
                   .bootstrap_replication = 1,
                   .target_nodes = nodes,
                   .target_replication = policy.replication(),
                   .below_policy = is_below_policy(proposal, nodes, policy.spread),
                   .placement_proposal = proposal,
                   .topology = resolved_dorva_topology(answers, policy, founder, findings)};
}

std::optional<BooterPlan> booter_plan(const Answers& answers) {
  if (!answers.definition().wants_booter()) return std::nullopt;
  const BooterPolicy& policy = *answers.definition().booter;

  uint32_t instances = policy.target_instances();
  // Uses the same eligibility as the control plane but proposes on its own, so both services may
  // land on the same nodes.
  auto proposal = propose_seats(answers.nodes, Eligibility::ControlPlane, instances);
  return BooterPlan{.enabled = true,
                    .bootstrap_instances = 1,
                    .target_instances = instances,
                    .below_policy = is_below_policy(proposal, instances, policy.spread),
                    .placement_proposal = proposal};
}

std::optional<DnsPlan> dns_plan(const Answers& answers, Findings& findings) {
  const auto& dns = answers.definition().dns;
  if (!dns || !dns->domain) return std::nullopt;

  DnsPlan plan{.domain = *dns->domain, .parent_zone = parent_zone(*dns->domain)};
  // Without such a network the plan is still returned, only with no name servers in it.
  if (auto external = external_dns_network(answers)) {
    plan.nameservers = allocate_nameservers(*dns, *external, findings);
    plan.external_network = external->name;
    if (external->name != EXTERNAL_NETWORK) {
      findings.add(codes::DNS_EXTERNAL_NETWORK_CHOSEN, network_path(external->name) / "infra_range",
                   "the public name servers take their addresses from the {} network, the first "
                   "after admin in name order that declares an infra_range; declare "
                   "external.infra_range if they belong on the external network",
                   external->name);
    }
  }

  // Kept in a local because `edge` points into it.
  auto allocations = genesis_infra_allocations(answers);
  if (const auto* edge = find_allocation(allocations, DNS_EDGE_ALIAS)) {
    plan.dnsedge0_admin_address = edge->address;
  }

  if (dns->acme) plan.acme = AcmePlan{dns->acme->enabled, dns->acme->directory, dns->acme->contact};
  if (dns->provider) plan.provider = provider_plan(*dns->provider, plan.domain);
  return plan;
}

ZoneSizes zone_sizes(const DatacenterDefinition& datacenter, std::optional<uint64_t> memory_mib) {
  if (datacenter.is_single_node()) {
    return {.profile = SizeProfile::Small,
            .fdb = {1024, 10},
            .corveld = {2048, 20},
            .clickhouse = {2048, 20},
            .dorvad = {2048, 100}};
  }

  // The database gets an eighth of the machine, in whole GiB.
  uint64_t fdb_gib = std::clamp<uint64_t>(memory_mib.value_or(0) / 8192, 2, 8);
  // The division drops part GiB and the clamp keeps the result from 2 to 8: 49152 MiB gives 6 GiB,
  // written as 6144 MiB. A machine of 8 GiB would get 1 and is raised to 2, as is one whose memory
  // is unknown and counts as 0; from 64 GiB up it stays at 8.
  return {.profile = SizeProfile::Standard,
          .fdb = {fdb_gib * 1024, 20},
          .corveld = {4096, 20},
          .clickhouse = {8192, 40},
          .dorvad = {4096, 100}};
}

}  // namespace corvel::config
