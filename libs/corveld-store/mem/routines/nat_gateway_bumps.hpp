// What the network's operations do to NAT gateways under their lock: a change that reaches the
// wire raises the desired generation of each gateway it routes to, in the same change; a gateway
// removed with its VPC goes with what it holds; and a gateway is served as the view of its record
// and the realization rows its realizers reported.
#pragma once

#include <span>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/network_resource_id.hpp"
#include "corveld-store/base/realization.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/net/nat_gateway.hpp"

namespace corvel::store::mem {

/// Raises each gateway named, once per time it is named, stamped `now`; ids that name no
/// gateway are passed over.
void bump_nat_gateways(Inner& inner, std::span<const Uuid> ids, Time now);

/// The gateways that the table's routes send traffic to, once per route, named as the routes
/// name them (whether or not they exist).
std::vector<Uuid> nat_gateways_targeted_by_table(const Inner& inner, const Uuid& route_table_id);

/// Removes the gateway with its name and its public address, and takes it off its tenant's and
/// project's usage. Makes no checks; its realization rows and edge attachments stay.
void cascade_delete_nat_gateway(Inner& inner, const Uuid& id, Time now);

/// The resource's rows: those of compute nodes first, then of edge clusters, each by id.
std::vector<Realization> realization_rows(const Inner& inner, const NetworkResourceId& resource);
std::vector<Realization> nat_gateway_realization_rows(const Inner& inner,
                                                      const NatGatewayRecord& gateway);

/// The served form of a stored gateway.
NatGateway nat_gateway_view(const Inner& inner, const NatGatewayRecord& gateway);

}  // namespace corvel::store::mem
