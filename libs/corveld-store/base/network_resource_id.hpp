// The identity of a network resource that may have realization rows: its kind and its uuid. A
// VPC and a NIC of one uuid are two identities. Later versions may add kinds, so code that
// branches on the kind keeps a default branch.
#pragma once

#include <compare>
#include <string_view>

#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

struct NetworkResourceId {
#define CORVEL_NETWORK_RESOURCE(Kind) \
  struct Kind {                       \
    Uuid id;                          \
    CORVEL_DESCRIBED;                 \
  }
  CORVEL_NETWORK_RESOURCE(Vpc);
  CORVEL_NETWORK_RESOURCE(Subnet);
  CORVEL_NETWORK_RESOURCE(RouteTable);
  CORVEL_NETWORK_RESOURCE(Route);
  CORVEL_NETWORK_RESOURCE(SecurityGroup);
  CORVEL_NETWORK_RESOURCE(SecurityGroupRule);
  CORVEL_NETWORK_RESOURCE(NicSecurityGroupAttachment);
  CORVEL_NETWORK_RESOURCE(Nic);
  CORVEL_NETWORK_RESOURCE(NatGateway);
  CORVEL_NETWORK_RESOURCE(FloatingIp);
  CORVEL_NETWORK_RESOURCE(EdgeCluster);
#undef CORVEL_NETWORK_RESOURCE

  CORVEL_ONE_OF(NetworkResourceId, Vpc, Subnet, RouteTable, Route, SecurityGroup, SecurityGroupRule,
                NicSecurityGroupAttachment, Nic, NatGateway, FloatingIp, EdgeCluster);

  /// "vpc", "nat_gateway", ...
  std::string_view kind_tag() const;
  const Uuid& id() const;

  /// By kind, then by id, so that an identity can key a map.
  std::strong_ordering operator<=>(const NetworkResourceId& other) const;
};

}  // namespace corvel::store
