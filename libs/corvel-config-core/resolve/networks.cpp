/*
 * Copies each declared network into the plan with counts worked out from its ranges, and turns a
 * node's address texts into addresses that carry the prefix and gateway of their network.
 */
#include "corvel-config-core/resolve/networks.hpp"

#include "corvel-config-core/answers/addressing.hpp"

namespace corvel::config {
namespace {

uint64_t usable_hosts(const Cidr& subnet) {
  uint64_t size = span_of(subnet).size();
  // The network and broadcast addresses are taken off, so a /24 has 256 - 2 = 254 hosts. A /31
  // keeps both its addresses and a /32 its one, where the subtraction would give 0 or wrap around.
  return subnet.prefix >= 31 ? size : size - 2;
}

std::optional<uint64_t> address_count(const std::optional<Range>& range) {
  auto span = parse_range(range);
  // A range that ends before it starts is treated like one that does not parse: it has no count,
  // which differs from a count of 0.
  if (!span || span->reversed()) return std::nullopt;
  return span->size();
}

}  // namespace

std::map<std::string, NetworkPlan> network_plans(const DatacenterDefinition& datacenter) {
  std::map<std::string, NetworkPlan> plans;
  for (const auto& [name, network] : datacenter.networks) {
    plans[name] = {
        .cidr = network.cidr,
        .host_private = network.host_private,
        .vlan = network.vlan,
        .mtu = network.mtu,
        .gateway = network.gateway,
        .infra_range = network.infra_range,
        .cn_range = network.cn_range,
        .join_dhcp_range = network.join_dhcp_range,
        .provisionable = network.provisionable,
        .rendezvous_vip = name == ADMIN_NETWORK ? datacenter.admin_vip() : std::nullopt,
        .hosts_usable = parse_subnet(network.cidr).transform(usable_hosts),
        .infra_count = address_count(network.infra_range),
        .cn_count = address_count(network.cn_range),
        .join_dhcp_count = address_count(network.join_dhcp_range),
        .provisionable_count = address_count(network.provisionable),
    };
  }
  return plans;
}

std::map<std::string, PlannedAddress> node_addresses(const NodeSection& node,
                                                     const DatacenterDefinition& datacenter) {
  std::map<std::string, PlannedAddress> addresses;
  for (const auto& [name, text] : node.addresses) {
    const Network* network = datacenter.network(name);
    // An undeclared network gives no subnet, so the check below skips the entry before the null
    // `network` could be read for its gateway.
    auto subnet = network ? parse_subnet(network->cidr) : std::nullopt;
    auto address = parse_address(text);
    if (!address || !subnet || !subnet->contains(*address)) continue;

    addresses[name] = {address->to_string(), subnet->prefix, network->gateway};
  }
  return addresses;
}

}  // namespace corvel::config
