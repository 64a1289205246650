// The routing of a VPC: route tables, the routes they hold, and where a route sends its traffic.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

struct RouteTarget {
  struct Blackhole {};
  struct Reject {};
  struct VirtualGateway {};
  struct NatGateway {
    Uuid nat_gateway_id;
    CORVEL_DESCRIBED;
  };
  struct FloatingIp {
    Uuid floating_ip_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(RouteTarget, Blackhole, Reject, VirtualGateway, NatGateway, FloatingIp);
};

/// The destination with every address bit below its prefix cleared: 10.1.2.3/16 is 10.1.0.0/16.
Cidr canonical_destination(const Cidr& destination);

/// The NAT gateway a route sends its traffic to; none for every other target.
std::optional<Uuid> nat_gateway_target(const RouteTarget& target);

struct Vpc;

/// A destination of a family the VPC has a block of; it need not lie inside that block.
Result<> check_route_family(const Vpc& vpc, const Cidr& destination);

struct RouteTable {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid vpc_id;
  std::string name;
  std::string description;
  bool is_main = false;
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewRouteTable {
  std::string name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;
};

struct Route {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid vpc_id;
  Uuid route_table_id;
  std::string name;
  std::string description;
  Cidr destination;
  RouteTarget target;
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewRoute {
  std::string name;
  std::optional<std::string> description;
  Cidr destination;
  RouteTarget target;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
