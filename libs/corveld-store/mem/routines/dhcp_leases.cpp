#include "corveld-store/mem/routines/dhcp_leases.hpp"

#include <string>

#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

void record_lease(Inner& inner, DhcpLease lease) {
  auto& net = *inner.net;
  VpcMac key{lease.vpc_id, lease.mac};
  (void)net.dhcp_leases.put(key, RecordedLease{.lease = std::move(lease),
                                               .recorded = ++net.dhcp_lease_seq});  // no unique key
}

const DhcpLease* latest_lease_of(const Inner& inner, std::string_view mac) {
  const auto& leases = inner.net->dhcp_leases;
  const RecordedLease* latest = nullptr;
  for (const VpcMac& key : leases.dhcp_leases_by_mac.ids(mac)) {
    const RecordedLease* lease = leases.find(key);
    if (!latest || lease->recorded > latest->recorded) latest = lease;
  }
  return latest ? &latest->lease : nullptr;
}

}  // namespace corvel::store::mem
