/*
 * Checks that the link aggregations a plan expects already exist on the machine with the same
 * ports. The host's facts are first grouped into a map from aggregation to ports, then each
 * planned NIC with members is looked up in it. The first mismatch ends the check with an error;
 * nothing is configured here.
 */
#include "corveladm/setup/founder_bonds.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"

namespace corveladm::setup {

std::map<std::string, std::vector<std::string>> host_aggregations(
    const corvel::config::Facts& facts) {
  std::map<std::string, std::vector<std::string>> aggregations;
  for (const auto& nic : facts.nics) {
    // An entry appears only once some NIC names the aggregation, so one without ports is absent
    // from the map.
    if (nic.aggregated_into) aggregations[*nic.aggregated_into].push_back(nic.name);
  }
  return aggregations;
}

Result<> check_founder_bonds(const corvel::config::Plan& plan, const corvel::config::Facts& facts) {
  if (!plan.node) return {};

  const auto on_host = host_aggregations(facts);
  for (const auto& [network, nic] : plan.node->nics) {
    if (nic.members.empty()) continue;

    const auto members = join(nic.members, " + ");
    const auto found = on_host.find(nic.link);
    if (found == on_host.end()) {
      return fail(
          "network `{0}` resolves to link aggregation {1} ({2}), but {1} does not exist on this "
          "machine. Founder bonds are adopted, never formed by setup: configure the bond "
          "persistently (e.g. {1}_aggr=<member macs>, {1}_lacp_mode=active, and the nic bindings "
          "in /usbkey/config), reboot, and re-run setup.",
          network, nic.link, members);
    }

    // Sorted copies are compared, so ports {b, a} match members {a, b}, while the error text keeps
    // the original orders.
    auto wanted = nic.members;
    auto ports = found->second;
    std::ranges::sort(wanted);
    std::ranges::sort(ports);
    if (wanted != ports) {
      return fail(
          "network `{0}` resolves to link aggregation {1} with members {2}, but the host's {1} is "
          "over {3}. Reconfigure the bond in /usbkey/config (or amend the answers), reboot, and "
          "re-run setup.",
          network, nic.link, members,
          found->second.empty() ? std::string("no members") : join(found->second, " + "));
    }
  }
  return {};
}

}  // namespace corveladm::setup
