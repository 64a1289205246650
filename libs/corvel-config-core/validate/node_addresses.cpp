// The static addresses of nodes: none may be one that something else would be given.

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"
#include "corvel-config-core/validate/sightings.hpp"

namespace corvel::config {
namespace {

// Checks the static addresses written on the nodes, first by themselves and then against the
// network each one names. check_node_addresses walks the nodes in order, parses each address and
// looks for an earlier node that has it, using one record for all networks. When the answers carry
// a datacenter definition, check_on_network goes on to compare the address with the declared
// network, and reasons_taken gathers the other claims on it.
bool lies_in(const std::optional<Range>& range, Ipv4Addr address) {
  auto span = parse_range(range);
  return span && span->contains(address);
}

// Collects all the claims on the address instead of stopping at the first, so that one finding can
// name them together. Each reason is a phrase that follows the address: a gateway that is also
// reserved reads "is the admin gateway, and is reserved on the admin network". An absent or
// invalid gateway or VIP parses to nothing and so never equals the address.
std::vector<std::string> reasons_taken(const DatacenterDefinition& datacenter,
                                       std::string_view name, const Network& network,
                                       Ipv4Addr address) {
  std::vector<std::string> reasons;
  if (parse_address(network.gateway) == address) {
    reasons.push_back(fmt::format("is the {} gateway", name));
  }
  if (name == ADMIN_NETWORK && parse_address(datacenter.admin_vip()) == address) {
    reasons.push_back("is the rendezvous VIP, which floats between the control-plane nodes");
  }
  if (reserved_addresses(network).contains(address)) {
    reasons.push_back(fmt::format("is reserved on the {} network", name));
  }

  auto check_range = [&](const std::optional<Range>& range, const char* key, const char* use) {
    if (lies_in(range, address)) reasons.push_back(fmt::format("is inside {} ({})", key, use));
  };
  check_range(network.infra_range, "infra_range",
              "control-plane services are given addresses from it");
  check_range(network.join_dhcp_range, "join_dhcp_range",
              "the cluster leases it to machines joining");
  check_range(network.provisionable, "provisionable", "workloads are given addresses from it");
  return reasons;
}

// Stops at the first thing that makes later questions pointless: an undeclared network, one whose
// addresses the installer assigns, a subnet that does not parse, or an address that is no host on
// it. Only a usable host address is then tested for conflicts.
void check_on_network(const DatacenterDefinition& datacenter, std::string_view name,
                      Ipv4Addr address, const Pointer& path, Findings& findings) {
  const Network* network = datacenter.network(name);
  if (!network) {
    return findings.add(codes::NODE_ADDRESS_NETWORK_UNKNOWN, path,
                        "the datacenter declares no {} network", quote(name));
  }
  if (network->host_private) {
    return findings.add(codes::NODE_ADDRESS_HOST_PRIVATE, path,
                        "the {} network is private to the machine, and the installer assigns its "
                        "addresses; remove this one",
                        name);
  }

  auto subnet = parse_subnet(network->cidr);
  // Silent here, since check_definition reports a cidr that does not parse.
  if (!subnet) return;
  if (!is_host_address(*subnet, address)) {
    return findings.add(codes::NODE_ADDRESS_OUTSIDE_NETWORK, path,
                        "{} is not a host address on the {} network {}", address, name, *subnet);
  }

  auto reasons = reasons_taken(datacenter, name, *network, address);
  // A conflict outranks the note on cn_range: an address in both cn_range and provisionable gets
  // only the conflict. By itself, cn_range is no conflict, because the address is then kept for
  // this node.
  if (!reasons.empty()) {
    findings.add(codes::NODE_ADDRESS_CONFLICT, path,
                 "{} {}; another machine or service would be given the same address. Choose one "
                 "outside these",
                 address, join(reasons, ", and "));
  } else if (name == ADMIN_NETWORK && lies_in(network->cn_range, address)) {
    findings.add(
        codes::NODE_ADDRESS_IN_CN_RANGE, path,
        "{} is inside cn_range and is reserved for this node: admission never hands it to another",
        address);
  }
}

}  // namespace

void check_node_addresses(const Answers& answers, Findings& findings) {
  Sightings<Ipv4Addr> addresses;
  for (size_t i = 0; i < answers.nodes.size(); ++i) {
    for (const auto& [network, text] : answers.nodes[i].addresses) {
      auto path = nodes_path() / i / "addresses" / network;
      auto address = parse_address(text);
      if (!address) {
        findings.add(codes::NODE_ADDRESS_INVALID, path, "{} is not an IPv4 address", quote(text));
        // An address that does not parse is not recorded, so the same bad text on two nodes gives
        // two syntax findings and no duplicate.
        continue;
      }

      // A repeat is still checked against its network below. The first sighting is the one named,
      // so with the same address on nodes 0, 1 and 2, both later findings point to node 0.
      if (auto first = addresses.first_before(*address, i)) {
        findings.add(codes::NODE_ADDRESS_DUPLICATE, path, "{} is already node {}'s address",
                     *address, *first);
      }
      // definition() is asked for only in the definition form; otherwise the syntax and duplicate
      // checks are all that apply.
      if (is_definition_form(answers)) {
        check_on_network(answers.definition(), network, *address, path, findings);
      }
    }
  }
}

}  // namespace corvel::config
