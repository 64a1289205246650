#include "corveld-store/mem/project_holdings.hpp"

#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

// The store keeps none of the kinds a project owns yet: instances and their disks, VPCs, floating
// and external IPs, NAT gateways, load balancers, filesystems, sandboxes, SSH relays and images
// each add their test and their count here, in the order above, with their table.

std::optional<std::string_view> project_dependency(const Inner& /*inner*/,
                                                   const Uuid& /*project_id*/) {
  return std::nullopt;
}

UsageTotals project_holdings(const Inner& /*inner*/, const Uuid& /*project_id*/) {
  return {};
}

}  // namespace corvel::store::mem
