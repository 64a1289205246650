/*
 * Turns the plan's DNS section into the flat value that the edge server's setup works from, and
 * parses the plan's names. The external network's name is followed to two places: the plan's
 * network layouts for the addressing, and this node's NIC map for the uplink. The first required
 * piece that is missing ends the work with an error, while gateway, MTU and VLAN may stay absent.
 */
#include "corveladm/setup/dns_genesis.hpp"

#include "corvel-base/unicode.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

Result<std::optional<DnsGenesis>> DnsGenesis::from_plan(const corvel::config::Plan& plan) {
  if (!plan.dns) return std::nullopt;
  DnsGenesis genesis{.dns = *plan.dns};

  if (!plan.dns->external_network)
    return fail("the plan's dns derivation names no external network");
  const std::string& name = *plan.dns->external_network;
  const auto network = plan.networks.find(name);
  if (network == plan.networks.end())
    return fail("the plan has no network layout for external network {}", quote(name));
  const auto& layout = network->second;
  if (!layout.cidr) return fail("external network {} has no cidr", quote(name));
  const auto cidr = TRY(parse_ipv4_cidr(*layout.cidr)
                            .context("parsing external network cidr {}", quote(*layout.cidr)));

  if (!plan.dns->dnsedge0_admin_address)
    return fail("the plan allocates no admin address for corvel-dnsedge0");

  // A plan without a node and a node without this network both come out as null and share one
  // message. Otherwise the pointer leads into the plan itself, so nothing is copied.
  const auto* binding = [&]() -> const corvel::config::ResolvedNic* {
    if (!plan.node) return nullptr;
    const auto found = plan.node->nics.find(name);
    return found == plan.node->nics.end() ? nullptr : &found->second;
  }();
  if (!binding)
    return fail(
        "this node resolves no NIC binding for external network {} (declare it in the founder's "
        "nics map)",
        quote(name));
  // An aggregation is reached by its link name; a single NIC by its hardware address.
  if (!binding->members.empty()) {
    genesis.external_uplink = binding->link;
  } else if (binding->mac) {
    // Reached only without members, so an aggregation that also carries a MAC still goes by its
    // link name.
    genesis.external_uplink = *binding->mac;
  } else {
    return fail("the founder's external NIC binding resolved without a MAC (link {})",
                binding->link);
  }

  genesis.admin_address = *plan.dns->dnsedge0_admin_address;
  genesis.external_network = name;
  // Only the prefix length is used: a network given as /24 yields 255.255.255.0.
  genesis.external_netmask = dotted_netmask(cidr.prefix);
  genesis.external_gateway = layout.gateway;
  genesis.external_mtu = layout.mtu;
  genesis.external_vlan = layout.vlan;
  return genesis;
}

Result<corvel::dns_wire::Name> fqdn(std::string_view text) {
  auto name = corvel::dns_wire::Name::parse(text);
  if (!name) return fail("parsing name {}: {}", quote(text), name.error().message());
  return name->fully_qualified();
}

}  // namespace corveladm::setup
