// The table layouts of networking records.
#pragma once

#include "corvel-admin-client/types/external-addressing.hpp"
#include "corvel-admin-client/types/vpc.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

// A const object at namespace scope has internal linkage by default. These extern declarations,
// seen before the definitions in network.cpp, let other source files share the one view of each
// kind.
extern const View<admin::Vpc> VPC;
extern const View<admin::Subnet> SUBNET;
extern const View<admin::RouteTable> ROUTE_TABLE;
extern const View<admin::Route> ROUTE;
extern const View<admin::NatGateway> NAT_GATEWAY;
extern const View<admin::FirewallRuleView> FIREWALL_RULE;
extern const View<admin::FloatingIp> FLOATING_IP;

}  // namespace corveladm::views
