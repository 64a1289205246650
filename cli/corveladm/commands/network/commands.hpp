// The subtrees of VPC networking.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command VPC;
extern const Command SUBNET;
extern const Command FLOATING_IP;
extern const Command FIREWALL_RULE;
extern const Command NAT_GATEWAY;
extern const Command ROUTE_TABLE;
extern const Command ROUTE;

// Under `system`.
extern const Command EXTERNAL_SUBNET;
extern const Command SYSTEM_NICS;
extern const Command DHCP_LEASE_SHOW;

}  // namespace corveladm::commands
