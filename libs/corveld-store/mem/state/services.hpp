// The stored state of external IPs, filesystems, NAS gateways and load balancers. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/services/load_balancer.hpp"
#include "corveld-store/services/nas_gateway.hpp"

namespace corvel::store::mem {

struct LoadBalancers : PagedTable<LoadBalancer> {
  using Table::Table;
  Many<Uuid> load_balancers_by_subnet{[](const LoadBalancer& b) { return b.subnet_id; }};
  CORVEL_TABLE_INDEXES(load_balancers_by_subnet)
};

struct NasGatewaySets : PagedTable<NasGatewaySet> {
  using Table::Table;
  Many<Uuid> nas_gateway_sets_by_vpc{[](const NasGatewaySet& s) { return s.vpc_id; }};
  CORVEL_TABLE_INDEXES(nas_gateway_sets_by_vpc)
};

struct ServicesArea {
  ServicesArea() = default;
  explicit ServicesArea(MapSeeds& seeds) : load_balancers(seeds), nas_gateway_set(seeds) {}

  LoadBalancers load_balancers;
  NasGatewaySets nas_gateway_set;

  bool operator==(const ServicesArea&) const = default;
  CORVEL_AREA_TABLES(load_balancers, nas_gateway_set)
};

}  // namespace corvel::store::mem
