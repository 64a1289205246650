// The objects of VPC networking. The server lists them per project, VPC, route table or subnet, so
// a search in a wider scope walks down to those, one request after the other.
#pragma once

#include "corvel-admin-client/types/external-addressing.hpp"
#include "corvel-admin-client/types/vpc.hpp"
#include "corveladm/resolve/tenancy.hpp"

namespace corveladm::resolve {

extern const Kind<admin::Vpc> vpc;
extern const Kind<admin::Subnet> subnet;
extern const Kind<admin::RouteTable> route_table;
extern const Kind<admin::Route> route;
extern const Kind<admin::NatGateway> nat_gateway;
extern const Kind<admin::FirewallRuleView> firewall_rule;
extern const Kind<admin::FloatingIp> floating_ip;
extern const Kind<admin::Nic> nic;

Result<std::vector<admin::Vpc>> vpcs_in(const Client& client, const ProjectScope& scope);
Result<std::vector<admin::Subnet>> subnets_in(const Client& client, const ProjectScope& scope);
Result<std::vector<admin::RouteTable>> route_tables_in(const Client& client,
                                                       const ProjectScope& scope);
Result<std::vector<admin::Route>> routes_in(const Client& client, const ProjectScope& scope);
Result<std::vector<admin::NatGateway>> nat_gateways_in(const Client& client,
                                                       const ProjectScope& scope);
Result<std::vector<admin::FloatingIp>> floating_ips_in(const Client& client,
                                                       const ProjectScope& scope);

/// Every page of `listing` for each project in the scope; `label` is that of `walk`.
template <class Listing>
auto across_projects(const Client& client, const ProjectScope& scope, Listing listing,
                     std::string_view label) -> decltype(listing.all_items()) {
  return across(TRY(projects_in(client, scope)), [&](const ProjectIds& ids) {
    return walk(listing.tenant(ids.tenant).project(ids.project), label);
  });
}

/// The same for each VPC in the scope.
template <class Listing>
auto across_vpcs(const Client& client, const ProjectScope& scope, Listing listing,
                 std::string_view label) -> decltype(listing.all_items()) {
  return across(TRY(vpcs_in(client, scope)),
                [&](const admin::Vpc& each) { return walk(listing.vpc(each.id), label); });
}

}  // namespace corveladm::resolve
