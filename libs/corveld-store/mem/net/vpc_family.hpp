// `VpcStore` in memory. Its bodies are split by subject: vpcs.cpp, subnets.cpp, routes.cpp and
// vpc_firewall.cpp.
#pragma once

#include "corveld-store/contract/vpc_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Keeps no records itself: the firewall methods reach them through the frame, with `change` for
// writes and `look` for reads. Refusals come back as the Result's error.
class MemVpcs final : public VpcStore {
 public:
  explicit MemVpcs(Frame& frame) : frame_(frame) {}

  // Makes the main route table and one default firewall rule per address family along with the
  // VPC. A drawn VNI that is taken is drawn again, up to eight draws.
  Result<Vpc> create_vpc(const Uuid& tenant_id, const Uuid& project_id, NewVpc vpc) override;
  // Absent members keep their value, while an empty description replaces the old one. A bad name
  // is refused before the id is looked up.
  Result<Vpc> update_vpc(const Uuid& id, VpcUpdate update) override;
  // Refused while subnets, further route tables, a busy NAT gateway or routes in the main table
  // remain. Idle gateways go with the VPC, but its firewall rules stay.
  Result<> delete_vpc(const Uuid& id) override;
  Result<Vpc> get_vpc(const Uuid& id) override;
  Result<Vpc> find_vpc_by_vni(uint32_t vni) override;
  Result<std::vector<Vpc>> list_vpcs_in_project(const Uuid& project_id) override;
  // Ids after `after`, exclusive, in ascending order. The limit is held between 1 and 10,000, and
  // an unknown project gives an empty page.
  Result<Page<Vpc>> list_vpcs_page(const Uuid& project_id, std::optional<Uuid> after,
                                   uint64_t limit) override;

  Result<Subnet> create_subnet(const Uuid& tenant_id, const Uuid& project_id, const Uuid& vpc_id,
                               NewSubnet subnet) override;
  Result<Subnet> update_subnet(const Uuid& id, SubnetUpdate update) override;
  Result<> delete_subnet(const Uuid& id) override;
  Result<Subnet> get_subnet(const Uuid& id) override;
  Result<std::vector<Subnet>> list_subnets_in_vpc(const Uuid& vpc_id) override;
  Result<Page<Subnet>> list_subnets_page(const Uuid& vpc_id, std::optional<Uuid> after,
                                         uint64_t limit) override;
  Result<Page<Subnet>> list_all_subnets_page(std::optional<Uuid> after, uint64_t limit) override;
  // Also raises the generation of a NAT gateway that the new table routes to.
  Result<Subnet> set_subnet_route_table(const Uuid& subnet_id, const Uuid& route_table_id) override;
  Result<> claim_subnet_delete(const Uuid& subnet_id, const Uuid& holder, Time now) override;
  Result<> fail_subnet_delete(const Uuid& subnet_id, const Uuid& holder, std::string_view error,
                              Time now) override;
  Result<std::optional<SubnetDeleteClaim>> subnet_delete_claim(const Uuid& subnet_id) override;
  Result<std::vector<FirewallRule>> restore_platform_access_rules(const Uuid& subnet_id) override;

  Result<RouteTable> create_route_table(const Uuid& tenant_id, const Uuid& project_id,
                                        const Uuid& vpc_id, NewRouteTable table) override;
  Result<RouteTable> get_route_table(const Uuid& id) override;
  // Refused while the table has routes or is associated with a subnet, with routes reported first.
  Result<> delete_route_table(const Uuid& id) override;
  Result<std::vector<RouteTable>> list_route_tables_in_vpc(const Uuid& vpc_id) override;
  Result<Page<RouteTable>> list_route_tables_page(const Uuid& vpc_id, std::optional<Uuid> after,
                                                  uint64_t limit) override;
  // The destination is stored with its host bits cleared and may occur once per table.
  Result<Route> create_route(const Uuid& tenant_id, const Uuid& project_id, const Uuid& vpc_id,
                             const Uuid& route_table_id, NewRoute route) override;
  Result<Route> get_route(const Uuid& id) override;
  Result<> delete_route(const Uuid& id) override;
  Result<std::vector<Route>> list_routes_in_table(const Uuid& route_table_id) override;
  Result<Page<Route>> list_routes_page(const Uuid& route_table_id, std::optional<Uuid> after,
                                       uint64_t limit) override;

  Result<FirewallRule> create_firewall_rule(const Uuid& tenant_id, const Uuid& project_id,
                                            const Uuid& vpc_id, NewFirewallRule rule) override;
  Result<FirewallRule> update_firewall_rule(const Uuid& id, FirewallRuleUpdate update) override;
  Result<> delete_firewall_rule(const Uuid& id) override;
  // Highest priority first, then oldest, then in the order added. An unknown VPC gives an empty
  // list.
  Result<std::vector<FirewallRule>> list_firewall_rules_in_vpc(const Uuid& vpc_id) override;
  Result<FirewallRule> get_firewall_rule(const Uuid& id) override;

 private:
  // Held by reference and not owned, so the frame must outlive this object. The firewall methods
  // also take new ids and the current time from it.
  Frame& frame_;
};

}  // namespace corvel::store::mem
