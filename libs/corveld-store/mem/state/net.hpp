// The stored state of VPCs, subnets, NICs, addresses, routes, firewalls and DNS. Each field belongs
// to the operations that read or write it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/network_resource_id.hpp"
#include "corveld-store/base/realization.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/net/dhcp.hpp"
#include "corveld-store/net/dns_records.hpp"
#include "corveld-store/net/dns_zones.hpp"
#include "corveld-store/net/edge_cluster.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/floating_ip.hpp"
#include "corveld-store/net/nat_gateway.hpp"
#include "corveld-store/net/nic_tags.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/net/routes.hpp"
#include "corveld-store/net/ssh_relay.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store::mem {

/// A name within its parent (project, VPC): names are unique per parent, byte for byte.
using NameIn = std::pair<Uuid, std::string>;
/// A DHCP entry's key: the VPC and the canonical MAC.
using VpcMac = std::pair<Uuid, std::string>;

// The refusals of names taken in their parent; an operation that checks the name before
// other refusals asks its index first.
inline Error vpc_name_taken(const Uuid& project_id, std::string_view name) {
  return conflict("vpc with name {} already exists in project {}", quote(name),
                  project_id.to_string());
}
inline Error subnet_name_taken(const Uuid& vpc_id, std::string_view name) {
  return conflict("subnet with name {} already exists in vpc {}", quote(name), vpc_id.to_string());
}
inline Error route_destination_taken(const Uuid& route_table_id, const Cidr& destination) {
  return conflict("route destination {} already exists in route table {}", destination.to_string(),
                  route_table_id.to_string());
}

struct Vpcs : PagedTable<Vpc> {
  using Table::Table;
  Unique<NameIn> vpc_names{[](const Vpc& v) { return NameIn{v.project_id, v.name}; },
                           [](const Vpc& v) { return vpc_name_taken(v.project_id, v.name); }};
  Unique<uint32_t> vpc_vnis{[](const Vpc& v) { return v.vni; },
                            [](const Vpc& v) { return conflict("vni {} is in use", v.vni); }};
  Many<Uuid> vpcs_by_project{[](const Vpc& v) { return v.project_id; }};
  CORVEL_TABLE_INDEXES(vpc_names, vpc_vnis, vpcs_by_project)
};

/// Every kind of subnet. External ranges have no VPC: their names are kept apart, in
/// `external_subnet_names`.
struct Subnets : PagedTable<Subnet> {
  using Table::Table;
  Unique<NameIn> subnet_names{[](const Subnet& s) -> std::optional<NameIn> {
                                if (s.kind == NetworkKind::External) return std::nullopt;
                                return NameIn{s.vpc_id, s.name};
                              },
                              [](const Subnet& s) {
                                return conflict("subnet with name {} already exists in vpc {}",
                                                quote(s.name), s.vpc_id.to_string());
                              }};
  Many<Uuid> subnets_by_vpc{[](const Subnet& s) -> std::optional<Uuid> {
    if (s.kind == NetworkKind::External) return std::nullopt;
    return s.vpc_id;
  }};
  Many<Uuid> subnets_by_route_table{[](const Subnet& s) -> std::optional<Uuid> {
    if (s.kind == NetworkKind::External) return std::nullopt;
    return s.route_table_id;
  }};
  Many<NetworkKind> subnets_by_kind{[](const Subnet& s) { return s.kind; }};
  Many<Uuid> subnets_by_nic_tag{[](const Subnet& s) { return s.nic_tag; }};
  CORVEL_TABLE_INDEXES(subnet_names, subnets_by_vpc, subnets_by_route_table, subnets_by_kind,
                       subnets_by_nic_tag)
};

struct RouteTables : PagedTable<RouteTable> {
  using Table::Table;
  Unique<NameIn> route_table_names{[](const RouteTable& t) { return NameIn{t.vpc_id, t.name}; },
                                   [](const RouteTable& t) {
                                     return conflict(
                                         "route table with name {} already exists in vpc {}",
                                         quote(t.name), t.vpc_id.to_string());
                                   }};
  Many<Uuid> route_tables_by_vpc{[](const RouteTable& t) { return t.vpc_id; }};
  CORVEL_TABLE_INDEXES(route_table_names, route_tables_by_vpc)
};

struct Routes : Table<Route> {
  using Table::Table;
  Unique<std::pair<Uuid, Cidr>> route_by_destination{
      [](const Route& r) { return std::pair{r.route_table_id, r.destination}; },
      [](const Route& r) { return route_destination_taken(r.route_table_id, r.destination); }};
  Many<Uuid> routes_by_table{[](const Route& r) { return r.route_table_id; }};
  Many<Uuid> routes_by_nat_gateway{[](const Route& r) { return nat_gateway_target(r.target); }};
  CORVEL_TABLE_INDEXES(route_by_destination, routes_by_table, routes_by_nat_gateway)
};

struct FirewallRules : Table<FirewallRule> {
  using Table::Table;
  Unique<NameIn> firewall_rule_names{[](const FirewallRule& r) { return NameIn{r.vpc_id, r.name}; },
                                     [](const FirewallRule& r) {
                                       return conflict(
                                           "firewall rule named \"{}\" already exists in vpc {}",
                                           r.name, r.vpc_id.to_string());
                                     }};
  CORVEL_TABLE_INDEXES(firewall_rule_names)
};

struct Nics : Table<Nic> {
  using Table::Table;
  Unique<std::string> nic_macs{[](const Nic& n) { return n.mac; },
                               [](const Nic& n) { return conflict("mac {} is in use", n.mac); }};
  /// Both primary addresses; an IPv4 address and an IPv6 one never meet. VPCs may use the same
  /// blocks, so an address may be the NICs' of several VPCs.
  Many<IpAddr> nics_by_ip{[](const Nic& n) {
    std::vector<IpAddr> addresses;
    if (n.primary_ipv4) addresses.emplace_back(*n.primary_ipv4);
    if (n.primary_ipv6) addresses.emplace_back(*n.primary_ipv6);
    return addresses;
  }};
  Many<Uuid> nics_by_subnet{[](const Nic& n) { return n.subnet_id; }};
  Many<Uuid> nics_by_instance{[](const Nic& n) { return n.instance_id; }};
  CORVEL_TABLE_INDEXES(nic_macs, nics_by_ip, nics_by_subnet, nics_by_instance)

  /// Of the NICs that hold `address`, the one made last (the larger id between two made at
  /// once); null when none does.
  const Nic* latest_with_ip(const IpAddr& address) const {
    const Nic* latest = nullptr;
    for (const Uuid& id : nics_by_ip.ids(address)) {
      const Nic* nic = find(id);
      if (!latest || nic->created_at >= latest->created_at) latest = nic;
    }
    return latest;
  }
};

struct NicTags : PagedTable<NicTag> {
  using Table::Table;
  Unique<std::string> nic_tag_names{[](const NicTag& t) { return t.name; },
                                    [](const NicTag& t) {
                                      return conflict("nic tag with name {} already exists",
                                                      quote(t.name));
                                    }};
  CORVEL_TABLE_INDEXES(nic_tag_names)
};

struct SshRelays : PagedTable<SshRelay> {
  using Table::Table;
  Unique<Uuid> ssh_relay_by_subnet{[](const SshRelay& r) { return r.subnet_id; },
                                   [](const SshRelay& r) {
                                     return conflict("subnet {} already has an ssh relay",
                                                     r.subnet_id.to_string());
                                   }};
  Many<Uuid> ssh_relays_by_tenant{[](const SshRelay& r) { return r.tenant_id; }};
  CORVEL_TABLE_INDEXES(ssh_relay_by_subnet, ssh_relays_by_tenant)
};

/// A lease as the store keeps it: with the order in which it was recorded, so that a MAC leased
/// in several VPCs answers the latest of those that remain.
struct RecordedLease {
  DhcpLease lease;
  uint64_t recorded = 0;
  bool operator==(const RecordedLease&) const = default;
};

struct DhcpLeases : PagedTable<RecordedLease, VpcMac> {
  using Table::Table;
  Many<std::string> dhcp_leases_by_mac{[](const RecordedLease& l) { return l.lease.mac; }};
  CORVEL_TABLE_INDEXES(dhcp_leases_by_mac)
};

struct NatGateways : PagedTable<NatGatewayRecord> {
  using Table::Table;
  Unique<NameIn> nat_gateway_names{
      [](const NatGatewayRecord& g) { return NameIn{g.vpc_id, g.name}; },
      [](const NatGatewayRecord& g) {
        return conflict("nat gateway with name {} already exists in vpc {}", quote(g.name),
                        g.vpc_id.to_string());
      }};
  Many<Uuid> nat_gateways_by_vpc{[](const NatGatewayRecord& g) { return g.vpc_id; }};
  Many<NatGatewayState> nat_gateways_by_state{[](const NatGatewayRecord& g) { return g.state; }};
  CORVEL_TABLE_INDEXES(nat_gateway_names, nat_gateways_by_vpc, nat_gateways_by_state)
};

struct FloatingIps : PagedTable<FloatingIp> {
  using Table::Table;
  Unique<NameIn> floating_ip_names{[](const FloatingIp& f) { return NameIn{f.project_id, f.name}; },
                                   [](const FloatingIp& f) {
                                     return conflict(
                                         "floating ip with name {} already exists in project {}",
                                         quote(f.name), f.project_id.to_string());
                                   }};
  Many<Uuid> floating_ips_by_project{[](const FloatingIp& f) { return f.project_id; }};
  Many<Uuid> floating_ips_by_cn{[](const FloatingIp& f) { return f.hosted_cn; }};
  CORVEL_TABLE_INDEXES(floating_ip_names, floating_ips_by_project, floating_ips_by_cn)
};

struct NetworkPools : PagedTable<NetworkPool> {
  using Table::Table;
  Unique<std::string> network_pool_names{
      [](const NetworkPool& p) { return p.name; },
      [](const NetworkPool& p) {
        return conflict("network pool with name {} already exists", quote(p.name));
      }};
  CORVEL_TABLE_INDEXES(network_pool_names)
};

/// A resource an edge cluster serves, as a key: its kind's position and its id.
using EdgeResourceKey = std::pair<size_t, Uuid>;
inline EdgeResourceKey edge_resource_key(const EdgeClusterResource& resource) {
  return resource.match(
      [](const EdgeClusterResource::NatGateway& g) { return EdgeResourceKey{0, g.nat_gateway_id}; },
      [](const EdgeClusterResource::FloatingIp& f) {
        return EdgeResourceKey{1, f.floating_ip_id};
      });
}

struct EdgeClusters : Table<EdgeClusterRecord> {
  using Table::Table;
  Unique<std::string> edge_cluster_names{
      [](const EdgeClusterRecord& c) { return c.name; },
      [](const EdgeClusterRecord& c) {
        return conflict("edge cluster with name {} already exists", quote(c.name));
      }};
  Many<EdgeResourceKey> edge_clusters_by_resource{[](const EdgeClusterRecord& c) {
    std::vector<EdgeResourceKey> keys;
    for (const auto& resource : c.bound_resources) keys.push_back(edge_resource_key(resource));
    return keys;
  }};
  CORVEL_TABLE_INDEXES(edge_cluster_names, edge_clusters_by_resource)
};

/// A realizer as a key, in the order its rows are read: by kind name, then by id.
using RealizerKey = std::pair<std::string, Uuid>;

struct NetArea {
  NetArea() = default;
  explicit NetArea(MapSeeds& seeds)
      : vpcs(seeds),
        subnets(seeds),
        external_subnet_names(seeds.map<decltype(external_subnet_names)>()),
        subnet_delete_claims(seeds),
        route_tables(seeds),
        routes(seeds),
        firewall_rules(seeds),
        firewall_rules_by_vpc(seeds.map<decltype(firewall_rules_by_vpc)>()),
        nics(seeds),
        nic_tags(seeds),
        cn_nic_tags(seeds),
        ssh_relays(seeds),
        dhcp_pools(seeds),
        dhcp_reservations(seeds),
        dhcp_leases(seeds),
        nat_gateways(seeds),
        floating_ips(seeds),
        network_pools(seeds),
        edge_clusters(seeds),
        port_generations(seeds.map<decltype(port_generations)>()),
        dns_zone_snapshot(seeds.map<decltype(dns_zone_snapshot)>()),
        dns_zone_generations(seeds.map<decltype(dns_zone_generations)>()) {}

  // VPCs, their subnets and routing.
  Vpcs vpcs;
  Subnets subnets;
  /// Names ever given to an external range; a name stays taken after the range retires.
  HashMap<std::string, Uuid> external_subnet_names;
  /// By subnet id: the party deleting the subnet.
  Table<SubnetDeleteClaim> subnet_delete_claims;
  RouteTables route_tables;
  Routes routes;

  // Firewall rules, and each VPC's rule ids in the order they were added (the tie-break of its
  // listing). A VPC has a list exactly while it has a rule, so a VPC whose rules were never
  // seeded, or all deleted, has none.
  FirewallRules firewall_rules;
  HashMap<Uuid, std::vector<Uuid>> firewall_rules_by_vpc;

  // NICs, the layer-2 segments, and what each compute node provides of them (by node id).
  Nics nics;
  NicTags nic_tags;
  PagedTable<CnNicTagInventory> cn_nic_tags;

  /// SSH relays, at most one per subnet; a relay outlives its zones.
  SshRelays ssh_relays;

  // DHCP: a pool per VPC (by VPC id), reservations and leases by VPC and canonical MAC.
  Table<DhcpPool> dhcp_pools;
  PagedTable<DhcpReservation, VpcMac> dhcp_reservations;
  DhcpLeases dhcp_leases;
  /// The `recorded` of the last lease recorded.
  uint64_t dhcp_lease_seq = 0;

  // Public addresses, and what holds them: NAT gateways, floating IPs, network pools. A held
  // address maps to its holder's label ("nat_gateway:<id>", ...).
  NatGateways nat_gateways;
  std::map<Ipv4Addr, std::string> public_ipv4_holders;
  std::map<Ipv6Addr, std::string> public_ipv6_holders;
  FloatingIps floating_ips;
  NetworkPools network_pools;

  // Edge clusters, and what realizers report: each port's generation (absent reads as 1) and
  // each resource's rows, one per realizer.
  EdgeClusters edge_clusters;
  HashMap<Uuid, uint64_t> port_generations;
  std::map<NetworkResourceId, std::map<RealizerKey, Realization>> realizations;

  // The served DNS zones: each configuration by name, each zone's record sets by the key tag of
  // the source that owns them, and each zone's generation (0 until its first change; it belongs
  // to the name, so it outlives a configuration that is replaced).
  std::map<std::string, DnsZoneConfig, std::less<>> dns_zones;
  HashMap<std::string, std::map<std::string, std::vector<DnsRecord>>> dns_zone_snapshot;
  HashMap<std::string, uint64_t> dns_zone_generations;

  bool operator==(const NetArea&) const = default;
  CORVEL_AREA_TABLES(vpcs, subnets, subnet_delete_claims, route_tables, routes, firewall_rules,
                     nics, nic_tags, cn_nic_tags, ssh_relays, dhcp_pools, dhcp_reservations,
                     dhcp_leases, nat_gateways, floating_ips, network_pools, edge_clusters)
};

}  // namespace corvel::store::mem
