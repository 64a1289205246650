// The sections about the services of a new data center.

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-core/preview/page.hpp"

namespace corvel::config::preview {
namespace {

std::string_view policy_mark(bool below_policy) {
  return below_policy ? "  -- BELOW POLICY" : "";
}

void show_seats(Page& page, std::string_view noun, const std::vector<SeatProposal>& seats,
                std::string_view without_domain = "") {
  for (const auto& seat : seats) {
    // The conditional yields a string_view, which for a seat with a domain points into the
    // temporary that fmt::format returned. That temporary lives until this call ends, so moving
    // the expression into a variable first would leave the view dangling.
    page.line("     {} {}  {}{}", noun, seat.seat, seat.node_id,
              seat.failure_domain ? fmt::format("  ({})", *seat.failure_domain) : without_domain);
  }
}

// Compares the seats with their distinct domains. Three seats in domains a, a and b give "3 seats
// across 2 failure domains" and the shared fate mark, as two is less than three. A seat without a
// domain raises only the seat count, so it triggers the mark as well.
void show_spread(Page& page, const std::vector<SeatProposal>& seats) {
  if (seats.empty()) return;

  size_t domains = domain_count(seats);
  if (domains == 0) {
    return page.line("   spread: {}, no failure domains declared", counted(seats.size(), "seat"));
  }
  page.line("   spread: {} across {}{}", counted(seats.size(), "seat"),
            counted(domains, "failure domain"),
            domains < seats.size() ? "  -- below seat count (shared fate)" : "");
}

// Missing values still give a complete phrase: with both unset it reads "fdb ?, 0 coordinators".
std::string mechanism_text(const FdbMechanism& mechanism) {
  return fmt::format("fdb {}, {}", mechanism.fdb_redundancy.value_or("?"),
                     counted(mechanism.coordinators.value_or(0), "coordinator"));
}

void show_control_plane(Page& page, const ControlPlanePlan& plan) {
  page.section("CONTROL PLANE");
  if (plan.seats) {
    // The comparison with true matters: testing the optional alone would also mark a plan whose
    // value is set to false.
    page.line("   seats {}{}", *plan.seats,
              plan.below_policy == true ? "  -- BELOW POLICY (see findings)" : "");
  }

  if (!plan.genesis_allocations.empty()) page.line("   genesis infrastructure");
  for (const auto& allocation : plan.genesis_allocations) {
    page.line("     {:<18} {}", allocation.alias, allocation.address);
  }

  show_seats(page, "seat", plan.placement_proposal, "  (no failure domain)");
  show_spread(page, plan.placement_proposal);

  // transform keeps an absent mechanism absent, so line_if drops the whole line.
  page.line_if(plan.genesis_mechanism.transform(mechanism_text), "   genesis mechanism: {}");
  if (const auto& target = plan.target_mechanism) {
    page.line("   target mechanism:  {}  (tolerates {})", mechanism_text(*target),
              counted(target->failures_tolerated.value_or(0), "node failure"));
  }
}

/// The records that the operator must create, in the form of a zone file.
void show_delegation(Page& page, const DnsPlan& dns) {
  page.line("   create at the parent zone{} before install:", text_if(dns.parent_zone, " ({})"));

  // The extra column is for the final dot, which makes a name absolute in a zone file. The width
  // covers the domain and each nameserver, so both loops line up: a domain of 11 characters and a
  // longest nameserver of 15 give 16.
  size_t width = dns.domain.size() + 1;
  for (const auto& server : dns.nameservers) width = std::max(width, server.fqdn.size() + 1);

  for (const auto& server : dns.nameservers) {
    page.line("     {}  NS  {}.", padded(dns.domain + ".", width), server.fqdn);
  }
  // These glue records follow the NS records because a nameserver named inside the delegated
  // domain cannot be found without its address from the parent.
  for (const auto& server : dns.nameservers) {
    page.line("     {}  A   {}", padded(server.fqdn + ".", width), server.address);
  }
}

void show_dns(Page& page, const DnsPlan& dns) {
  page.section("EXTERNAL DNS");
  page.line("   domain    {}", dns.domain);
  for (const auto& server : dns.nameservers) {
    page.line("   {} {}  (dnsedge0, {} network)", padded(server.label, 9), server.address,
              dns.external_network.value_or("external"));
  }
  page.line_if(dns.dnsedge0_admin_address, "   dnsedge0  {}  (admin network)");

  if (dns.acme && dns.acme->enabled) {
    page.line("   acme      {}{}", dns.acme->directory, text_if(dns.acme->contact, "  contact {}"));
  } else {
    page.line("   acme      disabled (DNS only, no certificates)");
  }

  // A plan with a provider needs no records at the parent zone, so the page shows either the
  // delegation to create or the provider's lines, not both.
  if (!dns.provider) return show_delegation(page, dns);
  page.line("   dns-01    {} publishes {} (zone {})", dns.provider->kind,
            dns.provider->challenge_fqdn, dns.provider->zone);
  page.line(
      "   nothing to create at the parent zone: {} is authoritative, so there is no delegation to "
      "verify",
      dns.provider->zone);
}

void show_topology(Page& page, const ResolvedDorvaTopology& topology) {
  page.line("   region:    {}", topology.region);
  // Without a storage network, value_or falls back to the control network: the line reads "shared"
  // and names the same network twice. With one, it reads "dual" and names each.
  page.line("   network:   {}  control={}  storage={}",
            topology.storage_network ? "dual" : "shared", topology.control_network.name,
            topology.storage_network.value_or(topology.control_network).name);
  for (const auto& member : topology.members) {
    page.line("     member {}  {}  cn={}  rack={}  control={}  peer={}", member.member_id,
              member.node_id, member.cn_uuid, member.failure_domain, member.control_ip,
              member.peer_ip);
  }
}

void show_dorva(Page& page, const DorvaPlan& dorva) {
  page.section("DORVA OBJECT STORAGE");
  page.line("   bootstrap: {} permanent node, RF={}{}", dorva.bootstrap_nodes,
            dorva.bootstrap_replication, policy_mark(dorva.below_policy));
  page.line("   target:    {} nodes, RF={}  (in-place growth; bootstrap node retained)",
            dorva.target_nodes, dorva.target_replication);

  // A resolved topology already lists the members with their addresses, so the proposed seats are
  // printed only while there is none.
  if (dorva.topology) return show_topology(page, *dorva.topology);
  show_seats(page, "member", dorva.placement_proposal);
}

void show_booter(Page& page, const BooterPlan& booter) {
  page.section("NETWORK BOOT");
  page.line("   bootstrap: {} permanent booter after Dorva{}", booter.bootstrap_instances,
            policy_mark(booter.below_policy));
  page.line("   target:    {} active origins", booter.target_instances);
  show_seats(page, "origin", booter.placement_proposal);
}

void show_clickhouse(Page& page, const ClickhousePlan& clickhouse) {
  page.section("CLICKHOUSE OBSERVABILITY");
  page.line("   bootstrap: {} local instance  -- NON-HA (scaling deferred)", clickhouse.instances);
  page.line("   consumers: metrics store + placement load materializer");
}

void show_zone_size(Page& page, std::string_view zone, const ZoneSize& size) {
  // Memory is shown in GiB only when it divides evenly: 4096 gives "4 GiB" and 1536 gives "1536
  // MiB". Zero passes the test too and prints as "0 GiB", unlike in the node section.
  auto memory = size.memory_mib % 1024 == 0 ? fmt::format("{} GiB", size.memory_mib / 1024)
                                            : fmt::format("{} MiB", size.memory_mib);
  page.line("   {:<11} {:>7} memory  {:>4} GiB disk", zone, memory, size.quota_gib);
}

void show_zone_sizes(Page& page, const ZoneSizes& sizes) {
  // Only the small profile gets a written explanation. The others appear in the heading under
  // their wire name.
  auto profile = sizes.profile == SizeProfile::Small
                     ? "small: single-node, leaves memory for workloads"
                     : wire_name(sizes.profile);
  page.section(fmt::format("ZONE SIZES  ({})", profile));
  show_zone_size(page, "fdb", sizes.fdb);
  show_zone_size(page, "corveld", sizes.corveld);
  show_zone_size(page, "clickhouse", sizes.clickhouse);
  show_zone_size(page, "dorvad", sizes.dorvad);
}

}  // namespace

// Each part of the plan is optional and prints its section only when present, so a plan with none
// of them adds nothing. The sections appear in the order of these checks.
void show_services(Page& page, const Plan& plan) {
  if (plan.control_plane) show_control_plane(page, *plan.control_plane);
  if (plan.dns) show_dns(page, *plan.dns);
  if (plan.dorva) show_dorva(page, *plan.dorva);
  if (plan.booter) show_booter(page, *plan.booter);
  if (plan.clickhouse) show_clickhouse(page, *plan.clickhouse);
  if (plan.zone_sizes) show_zone_sizes(page, *plan.zone_sizes);
}

}  // namespace corvel::config::preview
