// How a DHCP lease is recorded under the write lock, by the lease operations and by instance
// creation alike: under its VPC and canonical MAC, replacing the lease there, as the latest one
// recorded for its MAC. A MAC leased in several VPCs is found as the latest of those that remain.
#pragma once

#include <string_view>

#include "corveld-store/mem/inner.hpp"
#include "corveld-store/net/dhcp.hpp"

namespace corvel::store::mem {

/// `lease.mac` must be canonical already.
void record_lease(Inner& inner, DhcpLease lease);

/// The latest recorded of the MAC's leases in any VPC; null when it has none.
const DhcpLease* latest_lease_of(const Inner& inner, std::string_view mac);

}  // namespace corvel::store::mem
