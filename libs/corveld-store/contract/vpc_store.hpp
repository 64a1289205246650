// A tenant's private networks: VPCs with the VNI the store draws for each, their subnets, route
// tables and routes, and their firewall rules. A VPC is made whole with its main route table and
// its seeded rules, and leaves only once nothing is left in it. Every record handed out is a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/routes.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

class VpcStore {
 public:
  virtual ~VpcStore();

  /// A VPC of the project, with a fresh VNI, its main route table "main" and the intra-VPC rules
  /// of its blocks. A project of another tenant is not found.
  virtual Result<Vpc> create_vpc(const Uuid& tenant_id, const Uuid& project_id, NewVpc vpc) = 0;
  /// Renames the VPC or changes its description; blocks and VNI never move.
  virtual Result<Vpc> update_vpc(const Uuid& id, VpcUpdate update) = 0;
  /// Refused while subnets, further route tables, a busy NAT gateway or routes of the main table
  /// remain; takes the main route table and the other NAT gateways with it.
  virtual Result<> delete_vpc(const Uuid& id) = 0;
  virtual Result<Vpc> get_vpc(const Uuid& id) = 0;
  virtual Result<Vpc> find_vpc_by_vni(uint32_t vni) = 0;
  /// The project's VPCs in no fixed order.
  virtual Result<std::vector<Vpc>> list_vpcs_in_project(const Uuid& project_id) = 0;
  virtual Result<Page<Vpc>> list_vpcs_page(const Uuid& project_id, std::optional<Uuid> after,
                                           uint64_t limit) = 0;

  /// A subnet of the VPC's blocks with its platform addresses, its platform-access rules and,
  /// when it keeps one, its SSH relay record (one relay slot of the tenant).
  virtual Result<Subnet> create_subnet(const Uuid& tenant_id, const Uuid& project_id,
                                       const Uuid& vpc_id, NewSubnet subnet) = 0;
  virtual Result<Subnet> update_subnet(const Uuid& id, SubnetUpdate update) = 0;
  /// Refused while tenant NICs, a live SSH relay or a load balancer remain in the subnet.
  virtual Result<> delete_subnet(const Uuid& id) = 0;
  virtual Result<Subnet> get_subnet(const Uuid& id) = 0;
  /// The VPC's subnets in no fixed order.
  virtual Result<std::vector<Subnet>> list_subnets_in_vpc(const Uuid& vpc_id) = 0;
  virtual Result<Page<Subnet>> list_subnets_page(const Uuid& vpc_id, std::optional<Uuid> after,
                                                 uint64_t limit) = 0;
  /// Every subnet of every kind.
  virtual Result<Page<Subnet>> list_all_subnets_page(std::optional<Uuid> after, uint64_t limit) = 0;
  /// Moves the subnet onto another table of its VPC; the NAT gateways either table routes to
  /// are raised once each.
  virtual Result<Subnet> set_subnet_route_table(const Uuid& subnet_id,
                                                const Uuid& route_table_id) = 0;

  /// Claims the subnet's delete for `holder`: again by the same holder changes nothing, by
  /// another is refused.
  virtual Result<> claim_subnet_delete(const Uuid& subnet_id, const Uuid& holder, Time now) = 0;
  /// Ends the holder's delete as failed with `error`; anyone else's call changes nothing.
  virtual Result<> fail_subnet_delete(const Uuid& subnet_id, const Uuid& holder,
                                      std::string_view error, Time now) = 0;
  virtual Result<std::optional<SubnetDeleteClaim>> subnet_delete_claim(const Uuid& subnet_id) = 0;
  /// Puts back whichever of the subnet's platform-access rules are missing and gives the rules
  /// stored under their names.
  virtual Result<std::vector<FirewallRule>> restore_platform_access_rules(
      const Uuid& subnet_id) = 0;

  /// A further, empty route table of the VPC.
  virtual Result<RouteTable> create_route_table(const Uuid& tenant_id, const Uuid& project_id,
                                                const Uuid& vpc_id, NewRouteTable table) = 0;
  virtual Result<RouteTable> get_route_table(const Uuid& id) = 0;
  /// Refused for a main table and while routes or subnets name it.
  virtual Result<> delete_route_table(const Uuid& id) = 0;
  /// The VPC's tables, its main one included, in no fixed order.
  virtual Result<std::vector<RouteTable>> list_route_tables_in_vpc(const Uuid& vpc_id) = 0;
  virtual Result<Page<RouteTable>> list_route_tables_page(const Uuid& vpc_id,
                                                          std::optional<Uuid> after,
                                                          uint64_t limit) = 0;

  /// A route to a canonical destination, one per destination in a table; a route to a NAT
  /// gateway raises the gateway's desired generation in the same step, as its removal does.
  virtual Result<Route> create_route(const Uuid& tenant_id, const Uuid& project_id,
                                     const Uuid& vpc_id, const Uuid& route_table_id,
                                     NewRoute route) = 0;
  virtual Result<Route> get_route(const Uuid& id) = 0;
  virtual Result<> delete_route(const Uuid& id) = 0;
  /// The table's routes in no fixed order.
  virtual Result<std::vector<Route>> list_routes_in_table(const Uuid& route_table_id) = 0;
  virtual Result<Page<Route>> list_routes_page(const Uuid& route_table_id,
                                               std::optional<Uuid> after, uint64_t limit) = 0;

  virtual Result<FirewallRule> create_firewall_rule(const Uuid& tenant_id, const Uuid& project_id,
                                                    const Uuid& vpc_id, NewFirewallRule rule) = 0;
  virtual Result<FirewallRule> update_firewall_rule(const Uuid& id, FirewallRuleUpdate update) = 0;
  virtual Result<> delete_firewall_rule(const Uuid& id) = 0;
  /// The VPC's rules, the highest priority first, then the oldest, then in the order added.
  virtual Result<std::vector<FirewallRule>> list_firewall_rules_in_vpc(const Uuid& vpc_id) = 0;
  virtual Result<FirewallRule> get_firewall_rule(const Uuid& id) = 0;
};

}  // namespace corvel::store
