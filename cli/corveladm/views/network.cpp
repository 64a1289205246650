/*
 * Lays out networking records as tables: VPCs, subnets, route tables, routes, NAT gateways,
 * firewall rules and floating IPs. Each record type has a column array and a view that picks from
 * it by column name, so a name in a list or sort must match one in the array. Most cells come
 * straight from a member; the helpers at the top cover those that depend on two members or on an
 * optional one. Where such a cell is composed for reading, sorted_by gives the column a plain
 * member to sort on instead.
 */
#include "corveladm/views/network.hpp"

namespace corveladm::views {

using admin::FirewallRuleView;
using admin::FloatingIp;
using admin::NatGateway;
using admin::Route;
using admin::RouteTable;
using admin::Subnet;
using admin::Vpc;

namespace {

Cell ssh_cell(const Subnet& subnet) {
  // An external subnet gets an empty cell whatever its relay flag says, so "off" is kept for
  // subnets of other kinds that have the relay disabled.
  if (subnet.kind == admin::NetworkKind::External) return {};
  return subnet.ssh_relay_enabled ? "on" : "off";
}

/// One side of a firewall rule.
Cell endpoint(const std::optional<std::string>& cidr,
              const std::optional<admin::FirewallPortRange>& ports) {
  // Without ports the CIDR stands alone, and if that is absent too the cell is empty rather than
  // "any".
  if (!ports) return cidr;
  // Once ports are given, a missing CIDR has to be spelled out, or the cell would start with a
  // bare colon. With no CIDR and ports that wire writes as 443, the cell reads "any:443".
  return fmt::format("{}:{}", cidr.value_or("any"), wire(*ports));
}

Cell source_cell(const FirewallRuleView& rule) {
  return endpoint(rule.source_cidr, rule.source_ports);
}

Cell destination_cell(const FirewallRuleView& rule) {
  return endpoint(rule.destination_cidr, rule.destination_ports);
}

std::optional<Uuid> attached_nic(const FloatingIp& ip) {
  // A floating IP that is not attached has no NIC to name, and the optional must be tested before
  // its nic_id is read.
  if (!ip.attached_to) return std::nullopt;
  return ip.attached_to->nic_id;
}

}  // namespace

constexpr Column VPC_COLUMNS[] = {
    column<&Vpc::id, short_id>("shortid"),
    column<&Vpc::id>("id"),
    column<&Vpc::name>("name"),
    column<&Vpc::description>("description"),
    column<&Vpc::vni>("vni").right(),
    column<&Vpc::main_route_table_id, short_id>("main_route_table"),
    column<&Vpc::created_at, age_now>("age"),
    column<&Vpc::created_at>("created_at"),
};
// main_route_table stays a short id even in the long list, since the array has no full-length
// column for it.
constinit const View<Vpc> VPC{
    {.default_list = "shortid,name,vni,age",
     .long_list = "id,name,description,vni,main_route_table,created_at",
     .default_sort = "name"},
    VPC_COLUMNS,
};

// The ssh column sorts on the stored flag and not on its text, so external subnets, whose cells
// are empty, are still placed by their flag.
constexpr Column SUBNET_COLUMNS[] = {
    column<&Subnet::id, short_id>("shortid"),
    column<&Subnet::id>("id"),
    column<&Subnet::name>("name"),
    column<&Subnet::vpc_id, short_id>("vpc"),
    column<&Subnet::kind>("kind"),
    column<&Subnet::vlan_id>("vlan").right(),
    column<ssh_cell>("ssh").sorted_by<&Subnet::ssh_relay_enabled>(),
    column<&Subnet::route_table_id, short_id>("route_table"),
    column<&Subnet::nic_tag, short_id>("nic_tag"),
    column<&Subnet::created_at, age_now>("age"),
    column<&Subnet::created_at>("created_at"),
};
constinit const View<Subnet> SUBNET{
    {.default_list = "shortid,name,vpc,kind,vlan,ssh,age",
     .long_list = "id,name,vpc,kind,vlan,ssh,route_table,nic_tag,created_at",
     .default_sort = "name"},
    SUBNET_COLUMNS,
};

constexpr Column ROUTE_TABLE_COLUMNS[] = {
    column<&RouteTable::id, short_id>("shortid"),
    column<&RouteTable::id>("id"),
    column<&RouteTable::name>("name"),
    column<&RouteTable::vpc_id, short_id>("vpc"),
    column<&RouteTable::is_main, yes_no>("main"),
    column<&RouteTable::description>("description"),
    column<&RouteTable::created_at, age_now>("age"),
    column<&RouteTable::created_at>("created_at"),
};
// The description is left to the long list, which keeps the default rows narrow.
constinit const View<RouteTable> ROUTE_TABLE{
    {.default_list = "shortid,name,vpc,main,age",
     .long_list = "id,name,vpc,main,description,created_at",
     .default_sort = "name"},
    ROUTE_TABLE_COLUMNS,
};

constexpr Column ROUTE_COLUMNS[] = {
    column<&Route::id, short_id>("shortid"),
    column<&Route::id>("id"),
    column<&Route::name>("name"),
    column<&Route::vpc_id, short_id>("vpc"),
    column<&Route::route_table_id, short_id>("route_table"),
    column<&Route::destination>("destination"),
    column<&Route::target>("target"),
    column<&Route::created_at, age_now>("age"),
    column<&Route::created_at>("created_at"),
};
// The default list names the route table but not the VPC; the long list gives both.
constinit const View<Route> ROUTE{
    {.default_list = "shortid,name,route_table,destination,target,age",
     .long_list = "id,name,vpc,route_table,destination,target,created_at",
     .default_sort = "name"},
    ROUTE_COLUMNS,
};

constexpr Column NAT_GATEWAY_COLUMNS[] = {
    column<&NatGateway::id, short_id>("shortid"),
    column<&NatGateway::id>("id"),
    column<&NatGateway::name>("name"),
    column<&NatGateway::vpc_id, short_id>("vpc"),
    column<&NatGateway::public_address>("public_address"),
    column<&NatGateway::family>("family"),
    column<&NatGateway::created_at, age_now>("age"),
    column<&NatGateway::created_at>("created_at"),
    column<&NatGateway::updated_at>("updated_at"),
};
// The address family and the time of the last update appear only in the long list.
constinit const View<NatGateway> NAT_GATEWAY{
    {.default_list = "shortid,name,vpc,public_address,age",
     .long_list = "id,name,vpc,public_address,family,created_at,updated_at",
     .default_sort = "name"},
    NAT_GATEWAY_COLUMNS,
};

// source and destination sort by CIDR alone, so two rules that differ only in their ports have
// equal keys in these columns.
constexpr Column FIREWALL_RULE_COLUMNS[] = {
    column<&FirewallRuleView::id, short_id>("shortid"),
    column<&FirewallRuleView::id>("id"),
    column<&FirewallRuleView::name>("name"),
    column<&FirewallRuleView::vpc_id, short_id>("vpc"),
    column<&FirewallRuleView::priority>("priority").right(),
    column<&FirewallRuleView::direction>("direction"),
    column<&FirewallRuleView::action>("action"),
    column<&FirewallRuleView::protocol>("protocol"),
    column<source_cell>("source").sorted_by<&FirewallRuleView::source_cidr>(),
    column<destination_cell>("destination").sorted_by<&FirewallRuleView::destination_cidr>(),
    column<&FirewallRuleView::created_at>("created_at"),
};
// Two sort keys keep the rules of one VPC together and order them by priority within it. Sorting
// by priority alone would mix the rules of different VPCs.
constinit const View<FirewallRuleView> FIREWALL_RULE{
    {.default_list = "shortid,name,vpc,priority,direction,action,protocol,source,destination",
     .long_list = "id,name,vpc,priority,direction,action,protocol,source,destination,created_at",
     .default_sort = "vpc,priority"},
    FIREWALL_RULE_COLUMNS,
};

constexpr Column FLOATING_IP_COLUMNS[] = {
    column<&FloatingIp::id, short_id>("shortid"),
    column<&FloatingIp::id>("id"),
    column<&FloatingIp::name>("name"),
    column<&FloatingIp::address>("address"),
    column<attached_nic, short_id>("attached"),
    column<&FloatingIp::hosted_cn, short_id>("hosted_cn"),
    column<&FloatingIp::created_at, age_now>("age"),
    column<&FloatingIp::created_at>("created_at"),
    column<&FloatingIp::updated_at>("updated_at"),
};
// Sorted by address rather than by name, unlike most of the tables above. The hosting node is
// shown only in the long list.
constinit const View<FloatingIp> FLOATING_IP{
    {.default_list = "shortid,name,address,attached,age",
     .long_list = "id,name,address,attached,hosted_cn,created_at,updated_at",
     .default_sort = "address"},
    FLOATING_IP_COLUMNS,
};

}  // namespace corveladm::views
