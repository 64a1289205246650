#include "corveld-store/mem/project_holdings.hpp"

#include <algorithm>

#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

// Of the kinds a project owns, the store keeps VPCs, floating IPs, NAT gateways and SSH relays
// so far: instances and their disks, external IPs, load balancers, filesystems, sandboxes and
// images each add their test and their count here, in the order above, with their table.

std::optional<std::string_view> project_dependency(const Inner& inner, const Uuid& project_id) {
  const NetArea& net = *inner.net;
  if (!net.vpcs.vpcs_by_project.ids(project_id).empty()) return "VPCs";
  if (!net.floating_ips.floating_ips_by_project.ids(project_id).empty()) return "floating IPs";
  const bool relays = std::ranges::any_of(net.ssh_relays, [&](const auto& entry) {
    return entry.second.project_id == project_id && entry.second.state != SshRelayState::Absent;
  });
  if (relays) return "platform resources";
  return std::nullopt;
}

UsageTotals project_holdings(const Inner& inner, const Uuid& project_id) {
  UsageTotals held;
  held.nat_gateways = std::ranges::count_if(inner.net->nat_gateways, [&](const auto& entry) {
    return entry.second.project_id == project_id;
  });
  return held;
}

}  // namespace corvel::store::mem
