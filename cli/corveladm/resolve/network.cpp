/*
 * Finds VPC networking objects by uuid, name or prefix and lists those in a scope. Searches go
 * down a tree: projects lead to VPCs and floating IPs, VPCs to subnets, route tables, NAT gateways
 * and firewall rules, subnets to NICs, and route tables to routes. Each level is collected in full
 * before the next is asked, and the first failed request ends the search with its error, so a name
 * is not matched against a partial list.
 */
#include "corveladm/resolve/network.hpp"

#include "corvel-admin-client/external-addressing.hpp"
#include "corvel-admin-client/vpc.hpp"

namespace corveladm::resolve {
namespace {

Result<std::vector<admin::Nic>> nics_in(const Client& client, const ProjectScope& scope) {
  // For a whole fleet this lists projects, then VPCs, then subnets, before the first NIC is asked
  // for. A scope without subnets gives an empty list and no error.
  return across(TRY(subnets_in(client, scope)), [&](const admin::Subnet& each) {
    return walk(client.nic_list().subnet(each.id), "nics");
  });
}

/// The listing of firewall rules takes no cursor: one reply holds all of a VPC's.
Result<std::vector<admin::FirewallRuleView>> firewall_rules_in(const Client& client,
                                                               const ProjectScope& scope) {
  // The return type is written out because the body returns a bare vector, while TRY and across
  // need a Result.
  const auto list = [&](const admin::Vpc& each) -> Result<std::vector<admin::FirewallRuleView>> {
    return TRY(client.firewall_rule_list().vpc(each.id).send().context("list firewall rules"))
        .items;
  };
  return across(TRY(vpcs_in(client, scope)), list, "fleet");
}

}  // namespace

constinit const Kind<admin::Vpc> vpc{
    .noun = "vpc",
    .read = [](const Client& client, Uuid id) { return client.vpc_view().vpc(id).send(); },
    .candidates =
        [](const Client& client, const ProjectScope& scope) {
          // The same walk as vpcs_in under another label, so a failed request reads "list
          // vpc_list" here and "list vpcs" there.
          return across_projects(client, scope, client.vpc_list(), "vpc_list");
        },
};

constinit const Kind<admin::Subnet> subnet{
    .noun = "subnet",
    .read = [](const Client& client, Uuid id) { return client.subnet_view().subnet_id(id).send(); },
    .candidates =
        [](const Client& client, const ProjectScope& scope) {
          return across_vpcs(client, scope, client.subnet_list(), "subnet_list");
        },
};

constinit const Kind<admin::RouteTable> route_table{
    .noun = "route table",
    .read = [](const Client& client,
               Uuid id) { return client.route_table_view().route_table_id(id).send(); },
    .candidates =
        [](const Client& client, const ProjectScope& scope) {
          return across_vpcs(client, scope, client.route_table_list(), "route_table_list");
        },
};

// A full uuid is read directly, but a search by name has to go through the route tables, as routes
// are listed per table.
constinit const Kind<admin::Route> route{
    .noun = "route",
    .read = [](const Client& client, Uuid id) { return client.route_view().route_id(id).send(); },
    .candidates = routes_in,
};

constinit const Kind<admin::NatGateway> nat_gateway{
    .noun = "nat gateway",
    .read = [](const Client& client,
               Uuid id) { return client.nat_gateway_view().nat_gateway_id(id).send(); },
    .candidates =
        [](const Client& client, const ProjectScope& scope) {
          return across_vpcs(client, scope, client.nat_gateway_list(), "nat_gateway_list");
        },
};

constinit const Kind<admin::FirewallRuleView> firewall_rule{
    .noun = "firewall rule",
    .read = [](const Client& client,
               Uuid id) { return client.firewall_rule_view().firewall_rule_id(id).send(); },
    .candidates = firewall_rules_in,
};

constinit const Kind<admin::FloatingIp> floating_ip{
    .noun = "floating ip",
    .read = [](const Client& client,
               Uuid id) { return client.floating_ip_view().floating_ip_id(id).send(); },
    .candidates =
        [](const Client& client, const ProjectScope& scope) {
          // Floating IPs are listed by project, so this search skips the VPC level.
          return across_projects(client, scope, client.floating_ip_list(), "floating_ip_list");
        },
};

constinit const Kind<admin::Nic> nic{
    .noun = "nic",
    .read = [](const Client& client, Uuid id) { return client.nic_view().nic_id(id).send(); },
    .candidates = nics_in,
};

// The across_vpcs walks start from this list, so a VPC left out here would also hide its subnets,
// route tables and NAT gateways.
Result<std::vector<admin::Vpc>> vpcs_in(const Client& client, const ProjectScope& scope) {
  return across_projects(client, scope, client.vpc_list(), "vpcs");
}

Result<std::vector<admin::Subnet>> subnets_in(const Client& client, const ProjectScope& scope) {
  return across_vpcs(client, scope, client.subnet_list(), "subnets");
}

Result<std::vector<admin::RouteTable>> route_tables_in(const Client& client,
                                                       const ProjectScope& scope) {
  return across_vpcs(client, scope, client.route_table_list(), "route tables");
}

Result<std::vector<admin::Route>> routes_in(const Client& client, const ProjectScope& scope) {
  // Two projects with three VPCs each and one route table per VPC take 2 walks for the VPCs, 6 for
  // the tables and 6 for the routes: 14 once the projects are known.
  return across(TRY(route_tables_in(client, scope)), [&](const admin::RouteTable& table) {
    return walk(client.route_list().route_table(table.id), "routes");
  });
}

Result<std::vector<admin::NatGateway>> nat_gateways_in(const Client& client,
                                                       const ProjectScope& scope) {
  return across_vpcs(client, scope, client.nat_gateway_list(), "nat gateways");
}

Result<std::vector<admin::FloatingIp>> floating_ips_in(const Client& client,
                                                       const ProjectScope& scope) {
  return across_projects(client, scope, client.floating_ip_list(), "floating ips");
}

}  // namespace corveladm::resolve
